/*
 * Hands out the installed view without owning it, otherwise a silent one.
 */
#include "loader/LoadView.h"

namespace {
LoadView* g_view = nullptr;
} // namespace

LoadView& loadView()
{
    static SilentLoadView fallback;
    return g_view ? *g_view : fallback;
}

void setLoadView(LoadView* view) { g_view = view; }
