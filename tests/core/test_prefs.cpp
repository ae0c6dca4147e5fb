#include "core/EasyPrefs.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { resetModules(); }

    QString prefsPath() const { return home.config() + "V7UtilPrefs"; }
    void writeFile(const QByteArray& bytes)
    {
        QFile f(prefsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile() const
    {
        QFile f(prefsPath());
        // The marker separates a missing file from the empty one a first run creates.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    TemporaryHome home;
};

TEST_F(PrefsTest, FirstRunCreatesAnEmptyFileAndGivesDefaults)
{
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_EQ(readFile(), QByteArray());
    EXPECT_EQ(EasyPrefs.GetPrefString("Macro7Button", "Macro 7"), "Macro 7");
    EXPECT_EQ(EasyPrefs.GetPrefNumber("Tab", 0), 0);
    EXPECT_FALSE(EasyPrefs.GetPrefBoolean("Verbose", false));

    EasyPrefs.SetPrefNumber("winLEFT", 12);
    EasyPrefs.SetPrefBoolean("Verbose", true);
    EasyPrefs.SetPrefString("PortName", "ttyUSB0");
    // Setting a name again changes its value in place, so winLEFT stays first in the written file.
    EasyPrefs.SetPrefNumber("winLEFT", -3);
    ASSERT_TRUE(EasyPrefs.WritePrefsFile());
    EXPECT_EQ(readFile(), "winLEFT\n-3\nVerbose\ntrue\nPortName\nttyUSB0\n");
}

TEST_F(PrefsTest, HandEditedFileIsReadAndWrittenBackInItsOwnForm)
{
    // Lines pair up strictly by position, so the two empty lines are a pair with an empty name and
    // value, and must survive the rewrite.
    writeFile("verbose\nTRUE\n"
              "Tab\n3\n"
              "Unknown Name\nkept as it is\n"
              "TAB\n1\n"
              "\n\n"
              "winLEFT\n12.9\n"
              "winTOP\n-7.5\n"
              "winWIDTH\nwide\n"
              "winHEIGHT\n\n"
              "Orphan\n");
    EasyPrefs.InitPrefFile("V7UtilPrefs");

    EXPECT_TRUE(EasyPrefs.GetPrefBoolean("Verbose", false));
    EXPECT_EQ(EasyPrefs.GetPrefNumber("tab", 0), 3) << "the first of duplicate names counts";
    // Fractions are cut towards zero: 12.9 gives 12 and -7.5 gives -7, not -8.
    EXPECT_EQ(EasyPrefs.GetPrefNumber("winLEFT", 100), 12);
    EXPECT_EQ(EasyPrefs.GetPrefNumber("winTOP", 100), -7);
    EXPECT_EQ(EasyPrefs.GetPrefNumber("winWIDTH", 100), 0) << "present but not a number";
    EXPECT_EQ(EasyPrefs.GetPrefNumber("winHEIGHT", 100), 0);
    EXPECT_EQ(EasyPrefs.GetPrefNumber("absent", 100), 100);
    EXPECT_EQ(EasyPrefs.GetPrefString("Orphan", "x"), "") << "a last name line gets the empty value";

    // Names match in any letter case, but the file's spelling stays. Of the duplicates only the
    // first, "Tab", changes; untouched values keep their text, such as 12.9, and a new name goes
    // to the end.
    EasyPrefs.SetPrefBoolean("Verbose", false);
    EasyPrefs.SetPrefNumber("Tab", 4);
    EasyPrefs.SetPrefString("New", "added");
    ASSERT_TRUE(EasyPrefs.WritePrefsFile());
    EXPECT_EQ(readFile(), "verbose\nfalse\n"
                          "Tab\n4\n"
                          "Unknown Name\nkept as it is\n"
                          "TAB\n1\n"
                          "\n\n"
                          "winLEFT\n12.9\n"
                          "winTOP\n-7.5\n"
                          "winWIDTH\nwide\n"
                          "winHEIGHT\n\n"
                          "Orphan\n\n"
                          "New\nadded\n");
}

TEST_F(PrefsTest, BooleansReadTrueOnlyForTheWordTrue)
{
    writeFile("a\nTrue\nb\n1\nc\nyes\nd\n\n");
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_TRUE(EasyPrefs.GetPrefBoolean("a", false));
    // The fallback is true here, so false proves that a value that is present decides, even an
    // empty one.
    for (const char* name : {"b", "c", "d"})
        EXPECT_FALSE(EasyPrefs.GetPrefBoolean(name, true)) << name;
    EXPECT_TRUE(EasyPrefs.GetPrefBoolean("absent", true));
}

TEST_F(PrefsTest, LineEndsInsideAValueNeverSplitAPair)
{
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    // Line ends are removed from names and values, not replaced: this value becomes "#A;#B;".
    // Kept, they would shift every later pair by a line.
    EasyPrefs.SetPrefString("Macro1Command", "#A;\r\n#B;\r");
    EasyPrefs.SetPrefString("Macro2\nButton", "two");
    ASSERT_TRUE(EasyPrefs.WritePrefsFile());

    resetModules();
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    // Two pairs give three entries, because index 0 of the table holds none of the file's pairs.
    // That is why other tests compare from mid(1).
    EXPECT_EQ(EasyPrefs.prefNames.size(), 3);
    EXPECT_EQ(EasyPrefs.GetPrefString("Macro1Command", ""), "#A;#B;");
    EXPECT_EQ(EasyPrefs.GetPrefString("Macro2Button", ""), "two");
}

struct LineEndCase {
    const char* name;
    QByteArray file;
    QStringList names, values;
};

class PrefsLineEnds : public PrefsTest, public ::testing::WithParamInterface<LineEndCase> {};

// Every line end a hand edit may leave splits lines alike, and what was read
// comes back unchanged from the written file.
TEST_P(PrefsLineEnds, AreReadAlikeAndWrittenBackUnchanged)
{
    const LineEndCase& c = GetParam();
    writeFile(c.file);
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_EQ(EasyPrefs.prefNames.mid(1), c.names);
    EXPECT_EQ(EasyPrefs.prefItems.mid(1), c.values);

    ASSERT_TRUE(EasyPrefs.WritePrefsFile());
    // Empties the table so that the second comparison reads what was really written.
    resetModules();
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_EQ(EasyPrefs.prefNames.mid(1), c.names);
    EXPECT_EQ(EasyPrefs.prefItems.mid(1), c.values);
}

// CR LF is one line end, but LF followed by CR is two. The mixed case therefore splits into a, b,
// c, d, an empty line and e, giving the pairs (a, b), (c, d) and ("", e), while "a\n\rb\n" gives
// (a, "") and (b, "").
INSTANTIATE_TEST_SUITE_P(
    Files, PrefsLineEnds,
    ::testing::Values(
        LineEndCase{"CarriageReturnsAlone", "PortName\rttyUSB0\rTab\r3\r", {"PortName", "Tab"}, {"ttyUSB0", "3"}},
        LineEndCase{"CrLf", "PortName\r\nttyUSB0\r\nTab\r\n3\r\n", {"PortName", "Tab"}, {"ttyUSB0", "3"}},
        LineEndCase{"MixedAndUnended", "a\r\nb\rc\nd\r\re", {"a", "c", ""}, {"b", "d", "e"}},
        LineEndCase{"CarriageReturnInsideAValue", "Macro1Command\n#A\rB;\n", {"Macro1Command", "B;"}, {"#A", ""}},
        LineEndCase{"LineFeedThenCarriageReturn", "a\n\rb\n", {"a", "b"}, {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, FailedWriteLeavesTheOldFileIntact)
{
    const QByteArray old = "PortName\nttyUSB0\nTab\n1\n";
    writeFile(old);
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EasyPrefs.SetPrefString("Macro1Command", QString(4096, u'x'));

    // Make every write beyond 16 bytes fail, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, the write
    // just fails with an error.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = EasyPrefs.WritePrefsFile();
    // The limit holds for the whole process, so it is lifted before anything else writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(), old);
    EXPECT_EQ(QDir(home.config()).entryList(QDir::Files), QStringList{"V7UtilPrefs"}) << "no temporary file left";
}

TEST_F(PrefsTest, BinaryOrTruncatedFileDoesNotStopTheRun)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: four raw bytes and seven letters make 11.
    writeFile("Tab\n2\n" + QByteArray("\0\xff\xfe\x80garbage", 11) + "\nvalue\nVerb");
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_EQ(EasyPrefs.GetPrefNumber("Tab", 0), 2);
    EXPECT_EQ(EasyPrefs.GetPrefString("Verb", "x"), "");
    EXPECT_TRUE(EasyPrefs.WritePrefsFile());
}

TEST_F(PrefsTest, ASettingsFileThatIsAFifoIsNotReadAndIsNotReplacedAtTheEnd)
{
    TestFifo fifo(prefsPath(), "Verbose\ntrue\n");
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    EXPECT_FALSE(EasyPrefs.GetPrefBoolean("Verbose", false)) << "nothing is read from a FIFO";
    EasyPrefs.SetPrefNumber("Tab", 2);
    EXPECT_FALSE(EasyPrefs.WritePrefsFile());
    EXPECT_EQ(EasyPrefs.writeError, "not a regular file");
    struct stat st {};
    EXPECT_TRUE(::lstat(QFile::encodeName(prefsPath()).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
        << "still the FIFO";
}

TEST_F(PrefsTest, EmptyTableWritesAnEmptyFile)
{
    writeFile("");
    EasyPrefs.InitPrefFile("V7UtilPrefs");
    ASSERT_TRUE(EasyPrefs.WritePrefsFile());
    EXPECT_EQ(readFile(), QByteArray());
}

} // namespace
