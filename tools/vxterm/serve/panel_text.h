// Text for the panel's page: JSON strings, read texts with their control
// characters made visible, console lines split at their colour sequences,
// and message boxes as they looked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxterm::panel {

// A JSON string literal (quotes included) of UTF-8 text; bytes that are not
// UTF-8 become U+FFFD so that the page always gets valid JSON.
std::string JsonString(std::string_view utf8);

// The catalogue of the terminal family (platform/catalogue.h) as one JSON
// object, for pages that offer releases, engine types or models: "releases",
// "engines", "models", "identities" and "scanKeyRecords", each a list of
// objects with the catalogue's fields; each model lists "scanKeys", the keys
// its record assigns on each release where it assigns any.
std::string CatalogueJson();

// A read's text as the page shows it: printable characters as they are,
// "\\" for a backslash, \t \r \n by name and every other control character
// (C0, DEL, C1) as \xNN or \uNNNN, so that no two texts look alike.
std::string VisibleText(std::u16string_view text);

// A piece of a console line in one colour: "" for the default, or one of
// "red", "green", "yellow", "blue", "magenta", "cyan", "white", "black".
struct ColouredRun {
    std::string colour;
    bool bold = false;
    std::string text;
};

// Splits console text at its SGR sequences (ESC [ ... m); other escape
// sequences are dropped and never reach the page. The colour carries over
// from the state given and is left in *state for the next line.
std::vector<ColouredRun> ColourRuns(std::string_view text, ColouredRun* state);

// A line of logs/msgbox.log (TYPE \t CAPTION \t TEXT) as the box looked,
// "[CAPTION] TEXT (0xTYPE)"; a line in another form as it is.
std::string MessageBoxShown(const std::string& line);

}  // namespace vxterm::panel
