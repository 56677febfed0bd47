// Explaining a refused or failed open from the library's own reports.
#include "open_report.h"

#include <cstdlib>
#include <filesystem>

#include "cli.h"
#include "platform/control.h"
#include "session.h"

namespace vxterm {
namespace {

// A console line without the library's "[WRAPPER]" tag, tabs as one blank.
std::string Plain(const std::string& line) {
    // A line shorter than the nine characters of the tag cannot match it and stays whole.
    std::string text = line.compare(0, 9, "[WRAPPER]") == 0 ? line.substr(9) : line;
    std::string out;
    for (char c : text) {
        if (c == '\t' || c == '\r' || c == '\n') {
            // A run of tabs and line ends becomes one blank, and none is written at the start:
            // "\tOS\t[X]\r\n" comes out as "OS [X]". Ordinary blanks are copied as they are.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// "[X]" as X; empty when the text is not bracketed.
std::string Bracketed(const std::string& text) {
    // "[]" gives an empty string too, so a caller cannot tell it from text without brackets.
    return text.size() >= 2 && text.front() == '[' && text.back() == ']'
               ? text.substr(1, text.size() - 2)
               : "";
}

// A device path as written from the root ("Nand\\QZApp\\" gives "\\Nand\\QZApp\\").
std::string Rooted(const std::string& path) {
    return !path.empty() && path[0] == '\\' ? path : "\\" + path;
}

std::string FileName(const std::string& path) {
    // Cuts at either separator, since both device paths and host paths are passed in.
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The engine library as the binding's load lines name it: the folder it
// chose ("Loadlib Path [F]"), the path it loaded ("[P]") and whether that
// failed ("[P] LoadLibrary fail.").
void ExplainLibrary(const std::vector<std::string>& loadLines, std::vector<std::string>* why) {
    // The lines are read in order: the folder, then the first wholly bracketed line after it as
    // the path, then a failure line repeating that path. The failure line ends in a full stop
    // instead of a bracket, so it is not taken for the path.
    std::string folder, path;
    bool failed = false, named = false;
    for (const std::string& raw : loadLines) {
        const std::string line = Plain(raw);
        if (line.compare(0, 13, "Loadlib Path ") == 0) {
            folder = Bracketed(line.substr(13));
        } else if (!folder.empty() && !named && !Bracketed(line).empty()) {
            path = Bracketed(line);
            named = true;
        } else if (named && line == "[" + path + "] LoadLibrary fail.") {
            failed = true;
        }
    }
    if (!named) {
        why->push_back("engine library: the library named none while it loaded");
        return;
    }
    // A path ending in a backslash is a bare folder, so there is no file to look up or to read a
    // version from.
    if (path.empty() || path.back() == '\\') {
        why->push_back("engine library: none for this engine; the library looked in the folder " +
                       Rooted(folder));
        return;
    }
    const std::string host = vxsim::HostPath(vxsim::ToUtf16(Rooted(path)));
    std::error_code ec;
    const bool present = std::filesystem::is_regular_file(host, ec);
    std::string state;
    if (!failed) {
        // This plain answer stands when no module in the list has the file's name; a match below
        // adds where the file lies.
        state = "loaded";
        // The closing slash keeps sibling folders out: with the image at /t/img, the file
        // /t/img2/a.dll does not count as inside it. Both paths are made canonical so that links
        // do not spoil the prefix test.
        const std::string image =
            std::filesystem::weakly_canonical(vxsim::TerminalDir(), ec).string() + "/";
        for (const vxsim::ModuleInfo& m : vxsim::Modules()) {
            if (Lower(FileName(m.hostPath)) != Lower(FileName(path))) continue;
            const std::string file = std::filesystem::weakly_canonical(m.hostPath, ec).string();
            state = "loaded (" +
                    (file.compare(0, image.size(), image) == 0
                         ? file.substr(image.size()) + " in the image"
                         : file) +
                    ")";
        }
    } else {
        state = present ? "there, but it did not load" : "not loaded: no such file in the image";
    }
    why->push_back("engine library: " + Rooted(path) + " (looked for in " + Rooted(folder) + "), " +
                   state);
    // Without the file there is no version block to read, so the library line is the last one.
    if (!present) return;
    WORD v[4] = {};
    if (vxsim::ReadVersion(host, v))
        why->push_back("file version: " + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                       std::to_string(v[2]) + "." + std::to_string(v[3]) +
                       " (from the file's version block)");
    else
        why->push_back("file version: none (the file has no version block)");
}

}  // namespace

std::vector<std::string> ExplainOpen(int32_t result, const std::vector<std::string>& loadLines,
                                     const std::vector<std::string>& openLines) {
    std::vector<std::string> why;
    if (result == 1) return why;
    ExplainLibrary(loadLines, &why);
    // The support check's report lines: the engine, then the release.
    std::string engine, release, engineOpen;
    bool unsupported = false;
    for (const std::string& raw : openLines) {
        const std::string line = Plain(raw);
        if (line.compare(0, 8, "BARCODE ") == 0)
            engine = "engine " + Bracketed(line.substr(8));
        else if (line == "Barcode UNKNOWN")
            engine = "no engine known";
        else if (line.compare(0, 3, "OS ") == 0)
            release = "release " + Bracketed(line.substr(3));
        else if (line == "UNKNOWN OS")
            release = "an unknown release";
        else if (line == "Dll UNSUPPORT")
            unsupported = true;
        else if (line.compare(0, 18, "Barcode Open False") == 0)
            engineOpen = Bracketed(line.substr(19));
    }
    // Half a report is still shown, with the absent half named; with neither line the support
    // check is left out.
    if (!engine.empty() || !release.empty())
        why.push_back("support check: " + (engine.empty() ? "no engine line" : engine) + ", " +
                      (release.empty() ? "no release line" : release) +
                      (unsupported ? ": this combination with this library file is not supported"
                                   : ": supported"));
    if (!engineOpen.empty())
        why.push_back("engine open: the engine library's open answered " + engineOpen);
    return why;
}

int32_t ProbeOpen(const std::string& dir, std::vector<std::string>* why, std::string* error) {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxterm-probe-XXXXXX";
    // mkdtemp fills in the X's in place, so from here on pattern is the real folder's name.
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a folder for the trial open";
        // This 0 is not the answer of an open: the trial itself could not be made, and error says
        // so.
        return 0;
    }
    const std::string copy = pattern + "/image";
    std::error_code ec;
    fs::copy(dir, copy, fs::copy_options::recursive, ec);
    vxsim::Profile profile;
    int32_t result = 0;
    if (!ec && vxsim::LoadProfile(copy + "/profile.ini", &profile, error)) {
        // The open's pauses cost no real time on the copy.
        profile.clock = vxsim::ClockMode::Virtual;
        // Written before the session starts, because Start is given only the folder.
        vxsim::SaveProfile(copy + "/profile.ini", profile);
        // Declared inside this block so that the session is destroyed before its folder is removed
        // below.
        Session session;
        if (session.Start(copy, error) && session.Load(true, error)) {
            // Taken before the open so that the load's lines stay apart from the open's:
            // ExplainOpen searches each list for different reports.
            const std::vector<std::string> loadLines = session.NewConsoleLines();
            result = session.x().VXBarcodeOpen();
            // Taken before the close, so that nothing the close prints is read as part of the
            // open.
            const std::vector<std::string> openLines = session.NewConsoleLines();
            if (result == 1) session.x().VXBarcodeClose();
            *why = ExplainOpen(result, loadLines, openLines);
        }
    } else if (ec) {
        *error = "cannot copy " + dir + " for the trial open: " + ec.message();
    }
    // Reached after a failed copy or start as well. The error code form does not throw, and the
    // result is already settled.
    fs::remove_all(pattern, ec);
    return result;
}

}  // namespace vxterm
