// The simulator's verbs: each answers an exit code (cli.h) for its arguments.
#pragma once

#include <string>

namespace vxterm {

struct Verb {
    const char* name;
    const char* summary;
    const char* help;  // the --help text
    int (*run)(int argc, char** argv);
    // More --help text, made when asked (run's steps, from their table); may be null.
    std::string (*moreHelp)() = nullptr;
};

extern const Verb kNewVerb;
extern const Verb kInfoVerb;
extern const Verb kDemoVerb;
extern const Verb kRunVerb;
extern const Verb kLabelVerb;
extern const Verb kDecodeVerb;
// The live terminal (verb_live.cpp).
extern const Verb kPressVerb;
extern const Verb kReleaseVerb;
extern const Verb kTapVerb;
extern const Verb kShowVerb;
extern const Verb kViewVerb;
extern const Verb kKeysVerb;
extern const Verb kWatchVerb;
extern const Verb kExecVerb;
// Importing an exported registry (verb_import.cpp).
extern const Verb kImportVerb;
// The bytes of an exported registry file, or why it cannot be read.
bool ReadRegistryFile(const std::string& file, std::string* bytes, std::string* error);
// Merges those bytes (read from FILE) into the image's registry; the verb's
// exit code, with the message on stderr.
int ImportRegistry(const char* verb, const std::string& dir, const std::string& file,
                   const std::string& bytes);
// Snapshots of an image (verb_snapshot.cpp).
extern const Verb kSnapshotVerb;
extern const Verb kRestoreVerb;
// The browser panel (serve/serve_verb.cpp).
extern const Verb kServeVerb;

// Draws a one-barcode label picture at the host path (verb_label.cpp);
// false with the reason where pictures cannot be drawn.
bool WriteLabel(const std::string& symbology, const std::string& text, const std::string& path,
                std::string* error);
// False with the decoder's reason when the engines could not read the picture.
bool ReadablePicture(const std::string& path, std::string* reason);

// True when argv holds --help or -h: the verb prints its help and exits 0.
bool WantsHelp(int argc, char** argv);
int PrintHelp(const Verb& verb);

}  // namespace vxterm
