/* Visibility of the wxWidgets platform layer's exported interface. Its
 * functions take wxString and window pointers, so they are exported as C++
 * (no extern "C"); classes the engine derives from are exported whole. */
#ifndef RUVOWX_EXPORT_H
#define RUVOWX_EXPORT_H
#define RUVOWX_API __attribute__((visibility("default")))
#endif
