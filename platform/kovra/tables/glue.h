/* What the tables machine reads from inside uACPI (glue.c). */
#pragma once

#include <uacpi/namespace.h>
#include <uacpi/opregion.h>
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

/* The namespace as it stands, temporary nodes left out, whether or not a
 * node holds an object (uACPI's own iterator stops at one that does not). */
uacpi_namespace_node *orbisk_uacpi_first_child(uacpi_namespace_node *node);
uacpi_namespace_node *orbisk_uacpi_next_sibling(uacpi_namespace_node *node);

/* Whether a node stays: not a method's temporary one, not uninstalled. */
int orbisk_uacpi_is_permanent(uacpi_namespace_node *node);

/* The type of the object a node holds, or -1 when it holds none. */
int orbisk_uacpi_object_type(uacpi_namespace_node *node);

/* The object a node holds, borrowed (no reference taken: it stays valid
 * while no AML runs), or NULL. */
uacpi_object *orbisk_uacpi_node_object(uacpi_namespace_node *node);

/* How many arguments a method takes, or -1 when the node holds no method. */
int orbisk_uacpi_method_args(uacpi_namespace_node *node);

/* A reference to the object a node holds (as RefOf gives), or NULL. */
uacpi_object *orbisk_uacpi_reference_to(uacpi_namespace_node *node);

/* Installs an address space handler whose _REG methods namespace
 * initialisation runs, as it does for uACPI's own handlers. */
uacpi_status orbisk_uacpi_install_handler(uacpi_namespace_node *node, int space,
                                          uacpi_region_handler handler);

/* Namespace initialisation runs no _REG for this space's root handler (the
 * reference interpreter runs none for PCI_Config). */
void orbisk_uacpi_skip_initial_reg(int space);

/* How many tables are loaded: grows when AML runs Load or LoadTable. */
uacpi_size orbisk_uacpi_loaded_tables(void);
/* How many tables uACPI has installed, loaded or not. */
uacpi_size orbisk_uacpi_installed_tables(void);
/* loaded[i] = 1 for each installed table i (below `room`) that is loaded, else 0. */
void orbisk_uacpi_loaded_list(uacpi_u8 *loaded, uacpi_size room);

/* Where the term that defined a node begins, recorded as its table loaded
 * (patch 0400); NULL for uACPI's own nodes and those a method made. */
const uacpi_u8 *orbisk_uacpi_definition(uacpi_namespace_node *node);

/* A loaded table, as orbisk_uacpi_table_holding finds it. */
struct orbisk_table_place {
    char signature[4];
    char oem_table_id[8];
    uacpi_u32 length;
    uacpi_u32 offset;     /* of the byte looked for, from the table's first byte */
    uacpi_size installed; /* its index among the installed tables */
    uacpi_u32 number;     /* 1 for the first loaded table of its signature */
    uacpi_u32 of;         /* the loaded tables of its signature */
};
/* The loaded table that holds `byte`, at physical address `physical` (0 when
 * it has none): 1 with `place` filled, else 0. A table of physical memory is
 * found by its address, as uACPI unmaps one it does not hold; one that AML
 * loaded from a buffer by its bytes. */
int orbisk_uacpi_table_holding(const uacpi_u8 *byte, uacpi_phys_addr physical,
                               struct orbisk_table_place *place);

#ifdef __cplusplus
}
#endif
