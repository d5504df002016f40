/* Visibility of the platform's exported ruvo_* interface. */
#ifndef RUVO_EXPORT_H
#define RUVO_EXPORT_H
#ifdef __cplusplus
#define RUVO_API extern "C" __attribute__((visibility("default")))
#else
#define RUVO_API __attribute__((visibility("default")))
#endif
#endif
