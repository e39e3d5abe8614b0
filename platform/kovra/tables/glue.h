/* What the tables machine reads from inside uACPI (glue.c). */
#pragma once

#include <uacpi/namespace.h>
#include <uacpi/types.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ORBISK_FIELD_REGION = 0,
    ORBISK_FIELD_BANK = 1,
    ORBISK_FIELD_INDEX = 2,
    ORBISK_FIELD_BUFFER = 3,
};

/* The kind of field a node holds, or -1 when it holds no field. */
int orbisk_uacpi_field_kind(uacpi_namespace_node *node);

/* The value a read of the field gives (an Integer or a Buffer), in *out. */
uacpi_status orbisk_uacpi_read_field(uacpi_namespace_node *node, uacpi_object **out);

#ifdef __cplusplus
}
#endif
