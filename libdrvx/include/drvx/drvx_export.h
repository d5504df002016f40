/* Visibility of the exported drvx_* interface. */
#ifndef DRVX_EXPORT_H
#define DRVX_EXPORT_H

#ifdef __cplusplus
#define DRVX_EXTERN_C extern "C"
#else
#define DRVX_EXTERN_C
#endif

#define DRVX_API DRVX_EXTERN_C __attribute__((visibility("default")))

#endif
