// The steps of a scenario script (vxterm run) as one table: each step's name,
// its arguments, its line of help, how its arguments are checked and how it
// runs. `vxterm run --help`, the check of a whole script before the image is
// touched, and the runner all read this table; so does whatever writes or
// replays scenario lines (one step a line, "NAME ARGUMENTS").
//
// Thread-safety: the table is constant; checking a line touches nothing but
// its own output (and a scratch picture for "label"); running a step acts on
// the session's terminal and library, from the session's thread only.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/control.h"

namespace vxterm {

class Session;

struct ScenarioStep;

// A step's arguments as its check read them, for its run.
struct StepInput {
    std::vector<long long> numbers;  // flags, key code, duration, FLAG CODEPAGE OPTION, error
    std::string word;                // plain|typed, on|off, a symbology as written, a call
    std::string text;                // the rest of the line: a text, a path, a folder, a key
    bool vx7 = false;                // the family, for the scan-key and key-option steps
    int symbology = -1;              // a symbology id of the library's numbering
    int fault = 0;                   // the call "fail" arms (a vxsim::Fault)
    vxsim::ViewEntry view;           // what a view step puts in view
    // "expect": the result it expects and the step it wraps, with its input.
    int32_t expected = 1;
    const ScenarioStep* inner = nullptr;
    std::shared_ptr<const StepInput> innerInput;
};

// What the steps of one run share.
struct ScenarioContext {
    Session& session;
    std::string scriptDir;    // a relative picture path is taken from here
    uint64_t readsTaken = 0;  // the running number of the next read "expect-read" takes
    int32_t expected = 1;     // what a step that checks an export's result expects
};

struct ScenarioStep {
    const char* name;       // lower case; a script may write it in any case
    const char* arguments;  // as run --help shows them, "" for none
    // One line of run --help (lines after the first are indented under it);
    // empty: listed on the line of the step before, as "open | close".
    std::string help;
    // Reads and checks the step's arguments from the rest of its line into
    // *input; false with why when they are wrong. Touches neither the library
    // nor the image.
    bool (*check)(std::istringstream& in, const ScenarioContext& context, StepInput* input,
                  std::string* why);
    // Runs the step with the arguments its check read; *result is the line
    // the runner prints, false with why when the step failed.
    bool (*run)(ScenarioContext& context, const StepInput& input, std::string* result,
                std::string* why);
};

// Every step, in the order run --help lists them.
const std::vector<ScenarioStep>& ScenarioSteps();
// The step of that name, in any case; null when there is none.
const ScenarioStep* FindStep(const std::string& name);
// The step lines of run --help.
std::string ScenarioStepsHelp();
// The calls the "fail" step arms, as the platform's API names them.
std::vector<std::string> FailCalls();

// One line of a script, checked: its number, its step and that step's input.
struct ScenarioLine {
    int number = 0;
    const ScenarioStep* step = nullptr;
    StepInput input;
};

// Checks the line's text (its step name and arguments; '#' starts a comment)
// into *line; false with why. A line with no step leaves line->step null.
bool CheckScenarioLine(const std::string& text, const ScenarioContext& context, ScenarioLine* line,
                       std::string* why);
// Runs a checked line.
bool RunScenarioLine(ScenarioContext& context, const ScenarioLine& line, std::string* result,
                     std::string* why);

}  // namespace vxterm
