// The image's holder: one program runs on an image at a time. From the
// terminal's start to its stop the platform holds an exclusive lock on
// DIR/control.lock, which names its process id, and serves the image's
// control channel (channel.h); starting, replacing or creating a locked image
// from another program is refused. A program that starts on an image another
// holds sends that holder "yield" on its channel and waits a few seconds for
// the image to come free before it is refused.
//
// Thread-safety: any thread. ImageOwner reads the lock file and takes no lock
// of the platform's. The function OfferImage is given belongs to the
// platform until it is withdrawn (or the terminal stops) and runs on the
// channel's thread.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

namespace vxsim {

// The process id in DIR/control.lock when a program holds it, else 0.
VXPLATFORM_API int ImageOwner(const std::string& dir);
// A holder that can give its image up when a program wants to start on it
// (the panel of vxterm serve) offers it: a "yield" request on the image's
// channel (channel.h) then calls giveUp on the channel's thread, under the
// terminal's lock, so giveUp only asks its own thread to stop the terminal
// soon. An empty function withdraws the offer; stopping the terminal does too.
VXPLATFORM_API void OfferImage(std::function<void()> giveUp);

}  // namespace vxsim
