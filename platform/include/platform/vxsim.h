/* The control interface of the simulated terminal for C programs: what an
 * application's own tests need to choose and start an image, press keys, put
 * pictures or reads in the scanner's view and read the image's logs. It calls
 * the same functions as the C++ interface (platform/control.h). Text is
 * UTF-8. Every function may be called from any thread.
 *
 * Functions that copy text into a buffer copy at most size - 1 bytes and a
 * terminating zero (nothing when size is 0, where buf may be null) and answer
 * the whole text's length, as snprintf does.
 *
 * Compiles as C (C99 and later) and as C++. */
#ifndef VXSIM_H
#define VXSIM_H

#include <stddef.h>

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the image in dir as the current terminal (see vxsim::StartTerminal):
 * 1 when it started, 0 when it did not, vxsim_last_error() saying why. A
 * start is refused while libraries are loaded through the platform's loader. */
VXPLATFORM_API int vxsim_start_terminal(const char* dir);
/* Ends the simulated process (its libraries are freed) and stops the terminal. */
VXPLATFORM_API void vxsim_stop_terminal(void);
/* The reason the calling thread's last failing call gave ("" when none). */
VXPLATFORM_API const char* vxsim_last_error(void);
/* The running terminal's image folder. */
VXPLATFORM_API size_t vxsim_terminal_dir(char* buf, size_t size);

/* Presses and releases a key as the terminal's keyboard does (a registered
 * hot key posts WM_HOTKEY); 1 when a hot key took it, 0 when none did. */
VXPLATFORM_API int vxsim_press_key(UINT vk);
VXPLATFORM_API int vxsim_release_key(UINT vk);

/* Puts a barcode picture (a host path) in the scanner's view: 1, or 0 when
 * no readable PNG picture lies there (its signature and header are checked). */
VXPLATFORM_API int vxsim_show_picture(const char* path);
/* Puts a read of a symbology (a name of the library's numbering, "EAN13",
 * a space in it written "_") and its text in the scanner's view: 1, or 0 for
 * a name the numbering does not list. */
VXPLATFORM_API int vxsim_show(const char* symbology, const char* text);
VXPLATFORM_API void vxsim_clear_view(void);

/* The engine journal, one line per entry call:
 * "QZ_Barcode2D.dll QZImagerOpen(0) = 1". */
VXPLATFORM_API size_t vxsim_journal(char* buf, size_t size);
/* Everything the debug console received. */
VXPLATFORM_API size_t vxsim_console(char* buf, size_t size);
/* One line per message box shown, as logs/msgbox.log writes it. */
VXPLATFORM_API size_t vxsim_message_boxes(char* buf, size_t size);
/* Empties the journal, the console and the message boxes kept in memory. */
VXPLATFORM_API void vxsim_clear_logs(void);

#ifdef __cplusplus
}
#endif

#endif /* VXSIM_H */
