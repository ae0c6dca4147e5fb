#include "tester/ImagePage.h"

ImagePageModule ImagePage;
