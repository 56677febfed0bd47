// The terminal image: device paths mapped into root/ and never out of it,
// profile.ini read back as written, refusing what it does not know, and the
// logs the platform writes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "platform/afx.h"
#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

// Fixture for the tests that need a terminal with its image on disk: m_dir.path() is the image
// folder, with root/, logs/ and profile.ini below it. It adds nothing to its base. The journal
// line test further down does without it, since formatting an entry needs no image.
class ImageTest : public vxtest::EmptyTerminalTest {};

TEST_F(ImageTest, DevicePathsStayInsideRoot) {
    const std::string root = vxsim::RootDir();
    ASSERT_EQ(m_dir.path() + "/root", root);
    // The lookups below take their spelling from these folders on disk, so the mixed case here is
    // what \NAND\qzapp\MODULE.INF has to turn into.
    std::filesystem::create_directories(root + "/Nand/QZApp");
    ASSERT_TRUE(vxtest::WriteHostFile(root + "/Nand/QZApp/Module.inf", "3"));

    // An existing part of a path takes its spelling from disk, while a missing part keeps the
    // caller's: \nand\New\File.txt gives /Nand/New/File.txt. Slashes of both kinds separate, and
    // repeated ones count as one. A ".." cancels the part before it even when that folder does not
    // exist, as with Other, and at the top it is dropped, so ..\..\..\etc\passwd ends as
    // /etc/passwd below root.
    struct Case {
        const char16_t* device;
        std::string host;  // below root
    } const cases[] = {
        {u"\\Nand\\QZApp\\Module.inf", "/Nand/QZApp/Module.inf"},
        {u"Nand\\QZApp\\Module.inf", "/Nand/QZApp/Module.inf"},
        {u"\\NAND\\qzapp\\MODULE.INF", "/Nand/QZApp/Module.inf"},
        {u"//Nand//QZApp\\\\Module.inf", "/Nand/QZApp/Module.inf"},
        {u"\\Nand\\.\\Other\\..\\QZApp\\Module.inf", "/Nand/QZApp/Module.inf"},
        {u"\\nand\\New\\File.txt", "/Nand/New/File.txt"},
        {u"..\\..\\..\\etc\\passwd", "/etc/passwd"},
        {u"\\Nand\\..\\..\\..\\x", "/x"},
        {u"/../../", ""},
        {u"..", ""},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root + c.host, vxsim::HostPath(c.device)) << vxsim::ToUtf8(c.device);

    // A driver is not a file.
    EXPECT_EQ("", vxsim::HostPath(u"DIO1:"));
    // The driver name is matched in any case too. The empty result means there is no host path at
    // all, unlike the empty device path above, which gives root itself.
    EXPECT_EQ("", vxsim::HostPath(u"dio1:"));
}

// Names in another case are found in a folder left unchanged for long (whose
// listing the platform keeps) as soon as an entry comes or goes.
TEST_F(ImageTest, NamesInAnyCaseFollowChangesOfAnOldFolder) {
    const std::string root = vxsim::RootDir();
    const std::string folder = root + "/Nand/QZApp";
    std::filesystem::create_directories(folder);
    // Sets the folder's times back by 3600 seconds, so that its listing counts as old enough to
    // keep. Without this the folder would always look freshly changed and the kept listing would
    // not be put to the test.
    const auto age = [&] {
        // The folder last changed an hour ago.
        struct timespec times[2];
        // times[0] is the access time and times[1] the modification time; the second is the one
        // the system moves on when an entry is added, removed or renamed.
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        ASSERT_EQ(0, utimensat(AT_FDCWD, folder.c_str(), times, 0));
    };
    age();
    // With no entry to match, the name comes back as it was asked for. This lookup also reads the
    // folder while it is still empty, so the next one fails if that older listing is used again.
    EXPECT_EQ(folder + "/MODULE.INF", vxsim::HostPath(u"\\Nand\\QZApp\\MODULE.INF"));  // none yet
    ASSERT_TRUE(vxtest::WriteHostFile(folder + "/Module.inf", "3"));
    EXPECT_EQ(folder + "/Module.inf", vxsim::HostPath(u"\\Nand\\QZApp\\MODULE.INF"));
    // Aged once more, now with Module.inf inside, so that the rename below meets a listing that
    // still names the old file.
    age();
    EXPECT_EQ(folder + "/Module.inf", vxsim::HostPath(u"\\nand\\qzapp\\module.inf"));
    std::filesystem::rename(folder + "/Module.inf", folder + "/Other.inf");
    // After the rename the old name no longer matches anything, so the caller's lower case stays.
    // An answer of Module.inf here would come from an outdated listing.
    EXPECT_EQ(folder + "/module.inf", vxsim::HostPath(u"\\Nand\\QZApp\\module.inf"));
    EXPECT_EQ(folder + "/Other.inf", vxsim::HostPath(u"\\Nand\\QZApp\\OTHER.INF"));
}

TEST_F(ImageTest, ProfileRoundTripsAndRefusesUnknownKeysAndBadValues) {
    vxsim::Profile p;
    p.versionFails = true;
    p.osMajor = 5;
    p.osMinor = 2;
    p.osBuild = 21234;
    p.programPath = u"\\Program Files\\Caf\u00e9\\app.exe";
    p.ansiCodePage = 936;
    p.dio1 = vxsim::Dio1State::Failing;
    // The top bit is set, so the value does not fit a signed 32-bit number and has to be read as
    // unsigned.
    p.dio1Value = 0x80000001;
    p.trayRunning = true;
    p.trayIgnoreClose = 3;
    p.consoleEcho = true;
    p.clock = vxsim::ClockMode::Real;
    p.engineOpenResult = -7;
    p.engineRecordUnfilled = true;
    p.loaderFolders = {u"\\Nand\\QZApp", u"@platform"};
    p.hiddenExports = {"QZ_Barcode2D.dll!QZImagerOpen", "a.dll!B"};
    p.relay = vxsim::RelayMode::All;
    const std::string path = m_dir.path() + "/p.ini";
    ASSERT_TRUE(vxsim::SaveProfile(path, p));
    vxsim::Profile back;
    std::string error;
    ASSERT_TRUE(vxsim::LoadProfile(path, &back, &error)) << error;
    EXPECT_EQ(vxtest::ReadHostFile(path),
              (vxsim::SaveProfile(path, back), vxtest::ReadHostFile(path)));
    EXPECT_EQ(p.programPath, back.programPath);
    EXPECT_EQ(p.loaderFolders, back.loaderFolders);
    EXPECT_EQ(p.hiddenExports, back.hiddenExports);
    EXPECT_EQ(p.dio1Value, back.dio1Value);
    EXPECT_EQ(p.engineOpenResult, back.engineOpenResult);
    EXPECT_EQ(p.relay, back.relay);
    // A file with a single key is enough to load. The word yes is also accepted for relay and
    // means Modules, besides names such as all.
    ASSERT_TRUE(vxtest::WriteHostFile(path, "[trace]\nrelay = yes\n"));
    ASSERT_TRUE(vxsim::LoadProfile(path, &back, &error)) << error;
    EXPECT_EQ(vxsim::RelayMode::Modules, back.relay);

    vxsim::Profile empty;
    // An empty list has to come back with no entries, not with one empty entry.
    empty.loaderFolders.clear();
    ASSERT_TRUE(vxsim::SaveProfile(path, empty));
    ASSERT_TRUE(vxsim::LoadProfile(path, &back, &error)) << error;
    EXPECT_TRUE(back.loaderFolders.empty());

    struct Bad {
        const char* text;
        const char* message;
    } const bads[] = {
        {"[tray]\nrunning = yes\nspeed = 3\n", ":3: unknown key 'speed' in [tray]"},
        {"[clock]\nmode = fast\n", ":2: bad value 'fast' for mode"},
        {"[trace]\nrelay = some\n", ":2: bad value 'some' for relay"},
        {"[version]\nmajor = -1\n", ":2: bad value '-1'"},
        {"major = 5\n", ":1: key 'major' stands before any section"},
        {"; note\n[nowhere]\n", ":2: unknown section [nowhere]"},
    };
    for (const Bad& bad : bads) {
        ASSERT_TRUE(vxtest::WriteHostFile(path, bad.text));
        EXPECT_FALSE(vxsim::LoadProfile(path, &back, &error));
        EXPECT_NE(std::string::npos, error.find(bad.message)) << error;
        // The error has to stay on one line, even though it quotes text from the file.
        EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    }
}

// Every key the profile writes is read back with a value other than its
// default, and the text of a profile saved unchanged is the text it was read
// from, byte for byte (tools edit profile.ini by line).
TEST_F(ImageTest, EveryProfileFieldSurvivesARoundTripWithANonDefaultValue) {
    // The values must be spelled exactly as the profile writes them, because whole files are
    // compared in the end: 0x80000001 would not match the same number in decimal.
    struct Sample {
        const char* section;
        const char* key;
        const char* value;  // not the default, in the form the profile writes
    } const samples[] = {
        {"version", "fails", "yes"},
        {"version", "major", "5"},
        {"version", "minor", "2"},
        {"version", "build", "21234"},
        {"program", "path", "\\Program Files\\Caf\xC3\xA9\\app.exe"},
        {"text", "ansi_code_page", "936"},
        {"dio1", "state", "failing"},
        {"dio1", "value", "0x80000001"},
        {"tray", "running", "yes"},
        {"tray", "ignore_close", "3"},
        {"console", "echo", "yes"},
        {"clock", "mode", "real"},
        {"engine", "open_result", "-7"},
        {"engine", "record_unfilled", "yes"},
        {"engine", "journal", "no"},
        {"loader", "folders", "\\Nand\\QZApp | @platform"},
        {"loader", "hidden_exports", "QZ_Barcode2D.dll!QZImagerOpen | a.dll!B"},
        {"trace", "relay", "all"},
        {"logs", "cap", "65536"},
        {"logs", "kept", "50"},
    };
    const std::string path = m_dir.path() + "/p.ini";
    ASSERT_TRUE(vxsim::SaveProfile(path, vxsim::Profile()));
    const std::string defaults = vxtest::ReadHostFile(path);

    // The keys the profile writes, "section.key", each with its line's offset.
    std::map<std::string, std::pair<size_t, size_t>> lines;
    std::string section;
    // Walks the text line by line, with end on the newline and the next line starting one past it.
    // It counts on every line, the last one too, ending in a newline.
    for (size_t begin = 0, end; begin < defaults.size(); begin = end + 1) {
        end = defaults.find('\n', begin);
        const std::string line = defaults.substr(begin, end - begin);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Drops both brackets: "[dio1]" has 6 characters, so 4 are taken from position 1.
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // Keeps the line's start and its length without the newline, so that replacing the line
        // later leaves the line break in place.
        lines[section + "." + line.substr(0, line.find(" ="))] = {begin, end - begin};
    }
    std::set<std::string> sampled;
    for (const Sample& s : samples) sampled.insert(std::string(s.section) + "." + s.key);
    std::set<std::string> written;
    for (const auto& [key, place] : lines) written.insert(key);
    // Compared both ways: a written key without a sample fails, and so does a sample for a key
    // that is no longer written.
    EXPECT_EQ(sampled, written) << "a key the profile writes needs a sample here, and back";

    for (const Sample& s : samples) {
        const auto place = lines.find(std::string(s.section) + "." + s.key);
        // Already reported by the comparison of the two sets, so the other samples still run.
        if (place == lines.end()) continue;
        // Starts from the default text for each sample. The stored offsets hold only for that
        // text, as a replacement of another length shifts all lines after it.
        std::string text = defaults;
        const std::string line = std::string(s.key) + " = " + s.value;
        // A sample equal to the default would prove nothing, since a key that the loader ignored
        // would come back with the same text.
        ASSERT_NE(text.substr(place->second.first, place->second.second), line) << s.key;
        text.replace(place->second.first, place->second.second, line);
        ASSERT_TRUE(vxtest::WriteHostFile(path, text));
        // A new profile each time, so a value from an earlier sample cannot stand in for one that
        // was not read.
        vxsim::Profile read;
        std::string error;
        ASSERT_TRUE(vxsim::LoadProfile(path, &read, &error)) << error;
        ASSERT_TRUE(vxsim::SaveProfile(path, read));
        // Comparing the whole file also catches a key whose value spills into another one.
        EXPECT_EQ(text, vxtest::ReadHostFile(path)) << "[" << s.section << "] " << s.key;
    }
}

// The image keeps its own logs on disk: what the console received (UTF-8),
// every message box, every engine call, readable after the terminal stopped.
TEST_F(ImageTest, LogsAreWrittenIntoTheImage) {
    OutputDebugStringW(u"[WRAPPER] caf\u00e9\r\n");
    NKDbgPrintfW(u"Barcode Open False [%d]\r\n", 0);
    // Comes before the Sleep, so its log line carries time 0x00000000, while the call journaled
    // afterwards carries 1500.
    AfxMessageBox(u"DipSwitch Read Error[1]!");
    vxsim::JournalEntry call;
    call.library = "QZ_Barcode2D.dll";
    call.entry = "QZImagerOpen";
    call.args = {0};
    call.result = 1;
    Sleep(1500);  // the journal stamps the call with the clock's time
    vxsim::JournalCall(call);
    // The expectations below read only the files, after the terminal has gone.
    vxsim::StopTerminal();

    const std::string logs = m_dir.path() + "/logs/";
    EXPECT_EQ("[WRAPPER] caf\xC3\xA9\r\nBarcode Open False [0]\r\n",
              vxtest::ReadHostFile(logs + "console.log"));
    EXPECT_EQ("0x00000000\tplatform_core_test\tDipSwitch Read Error[1]!\n",
              vxtest::ReadHostFile(logs + "msgbox.log"));
    EXPECT_EQ("1500 QZ_Barcode2D.dll QZImagerOpen(0) = 1\n",
              vxtest::ReadHostFile(logs + "journal.log"));
}

// Memory keeps each journaled call as it came (its names, every argument, a
// flag record's words), also once the oldest are replaced, and the file has
// every line.
TEST_F(ImageTest, TheJournalGivesBackEachCallAsItCame) {
    vxsim::Profile profile = vxsim::CurrentProfile();
    // Limits the calls kept in memory to 3. Changing a copy of the current profile leaves the
    // other settings as they are.
    profile.logKept = 3;
    vxsim::UpdateProfile(profile);
    // Leaves seq and time unset, as the platform fills them in when the call is journaled.
    const auto call = [](const char* library, const char* entry, std::vector<int64_t> args,
                         std::vector<uint32_t> words, int64_t result) {
        vxsim::JournalEntry e;
        e.library = library;
        e.entry = entry;
        e.args = std::move(args);
        e.words = std::move(words);
        e.result = result;
        return e;
    };
    // The calls differ in shape so that replaced entries cannot pass for new ones: no arguments,
    // two, five with one beyond 32 bits, and words without arguments. The first and last are alike
    // but still count as two calls.
    const std::vector<vxsim::JournalEntry> calls = {
        call("QZ_Barcode2D_SE4500.dll", "QZImagerScanStop", {}, {}, 1),
        call("QZ_Barcode2D_SE4500.dll", "QZImagerSetCode", {20, 1}, {}, 1),
        call("QZ_Barcode1D.dll", "QZScanSetParam", {1, -2, 3, 4, 1LL << 40}, {}, -1),
        call("QZ_Barcode2D_SE4500.dll", "QZImagerSetRecord", {}, {0xDEADBEEF, 0, 7}, 1),
        call("QZ_Barcode2D_SE4500.dll", "QZImagerScanStop", {}, {}, 1),
    };
    for (const vxsim::JournalEntry& c : calls) vxsim::JournalCall(c);
    const std::vector<vxsim::JournalEntry> kept = vxsim::Journal();
    ASSERT_EQ(kept.size(), 3u);
    for (size_t i = 0; i < kept.size(); ++i) {
        // Five calls with three kept leave calls[2] to calls[4]. Their seq runs from 3 to 5,
        // because numbering starts at 1 and goes on when old entries are dropped.
        const vxsim::JournalEntry& want = calls[i + 2];
        EXPECT_EQ(kept[i].seq, i + 3);
        EXPECT_EQ(kept[i].library, want.library);
        EXPECT_EQ(kept[i].entry, want.entry);
        EXPECT_EQ(kept[i].args, want.args);
        EXPECT_EQ(kept[i].words, want.words);
        EXPECT_EQ(kept[i].result, want.result);
    }
    // The virtual clock stands at 0.
    EXPECT_EQ(
        "0 QZ_Barcode2D_SE4500.dll QZImagerScanStop() = 1\n"
        "0 QZ_Barcode2D_SE4500.dll QZImagerSetCode(20, 1) = 1\n"
        "0 QZ_Barcode1D.dll QZScanSetParam(1, -2, 3, 4, 1099511627776) = -1\n"
        "0 QZ_Barcode2D_SE4500.dll QZImagerSetRecord() = 1 [DEADBEEF 00000000 00000007]\n"
        "0 QZ_Barcode2D_SE4500.dll QZImagerScanStop() = 1\n",
        vxtest::ReadHostFile(m_dir.path() + "/logs/journal.log"));
}

// A journal line's numbers are plain decimal at every width: around each
// power of ten where the digits are grouped, pointers, both ends of int64,
// and the time's whole range.
TEST(JournalLineTest, NumbersAreDecimalAtEveryWidth) {
    std::vector<int64_t> values = {0, 9, 10, 99, 100, 0x7FFD12345678, INT64_MAX, INT64_MIN};
    int64_t power = 1;
    // Stops at 10^18, the largest power of ten an int64 holds, so neither power + 1 nor the
    // negation overflows. The first round adds 9, 10 and 11 with their negatives, where the width
    // changes from one digit to two.
    for (int digits = 1; digits <= 18; ++digits) {
        power *= 10;
        for (int64_t value : {power - 1, power, power + 1}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    for (int64_t value : values) {
        for (DWORD time : {0u, 7u, 100000000u, 4294967295u}) {
            vxsim::JournalEntry entry;
            entry.time = time;
            entry.library = "L.dll";
            entry.entry = "E";
            // The value stands first, last and as the result, with a short -1 between, so digits
            // left over from a long number would show up in the next one.
            entry.args = {value, -1, value};
            entry.result = value;
            const std::string v = std::to_string(value);
            EXPECT_EQ(vxsim::FormatJournalEntry(entry),
                      std::to_string(time) + " L.dll E(" + v + ", -1, " + v + ") = " + v);
        }
    }
    // A line longer than a common one, every field at its widest.
    vxsim::JournalEntry wide;
    wide.time = 4294967295u;
    wide.library = std::string(40, 'L');
    wide.entry = std::string(40, 'E');
    // All 116 values become arguments of one entry, which makes the line far longer than any real
    // call's.
    wide.args.assign(values.begin(), values.end());
    wide.words = {0xFFFFFFFF, 0, 0x89ABCDEF};
    wide.result = INT64_MIN;
    std::string want = "4294967295 " + wide.library + " " + wide.entry + "(";
    for (size_t i = 0; i < values.size(); ++i) want += (i ? ", " : "") + std::to_string(values[i]);
    // Words follow the result in brackets, each as eight upper-case hex digits with leading zeros.
    // An entry without words has no brackets, as the lines above show.
    want += ") = -9223372036854775808 [FFFFFFFF 00000000 89ABCDEF]";
    EXPECT_EQ(vxsim::FormatJournalEntry(wide), want);
}
// The setters write profile.ini themselves: the file is read while the terminal still runs, with
// no save in between. Both changes must be in it, so the second setter may not undo the first, and
// the profile in memory has to agree with the file.
TEST_F(ImageTest, ProfileUpdatesAreSavedToTheImage) {
    vxsim::SetDio1(vxsim::Dio1State::Value, 0x1234);
    vxsim::SetEngineOpenResult(-3);
    vxsim::Profile saved;
    std::string error;
    ASSERT_TRUE(vxsim::LoadProfile(m_dir.path() + "/profile.ini", &saved, &error)) << error;
    EXPECT_EQ(vxsim::Dio1State::Value, saved.dio1);
    EXPECT_EQ(0x1234u, saved.dio1Value);
    EXPECT_EQ(-3, saved.engineOpenResult);
    EXPECT_EQ(-3, vxsim::CurrentProfile().engineOpenResult);
}

}  // namespace
