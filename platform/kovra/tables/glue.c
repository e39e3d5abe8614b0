/* What the tables machine needs from inside uACPI that its public API does
 * not give: the namespace walked node by node, which kind of field a node is,
 * a field's value read the way an evaluation of the field reads it, and the
 * table and place that defined a node. */
#include "platform/kovra/tables/glue.h"

#include <uacpi/internal/context.h>
#include <uacpi/internal/io.h>
#include <uacpi/internal/namespace.h>
#include <uacpi/internal/opregion.h>
#include <uacpi/internal/tables.h>
#include <uacpi/internal/types.h>
#include <uacpi/kernel_api.h>

#include <stdlib.h>
#include <string.h>

/* -1 stands for a node that has no object or is no field. Every field unit that is neither an
   index nor a bank field counts as a region field. */
int orbisk_uacpi_field_kind(uacpi_namespace_node *node) {
    uacpi_object *object = uacpi_namespace_node_get_object(node);
    if (object == UACPI_NULL) return -1;
    if (object->type == UACPI_OBJECT_BUFFER_FIELD) return ORBISK_FIELD_BUFFER;
    if (object->type != UACPI_OBJECT_FIELD_UNIT) return -1;
    switch (object->field_unit->kind) {
    case UACPI_FIELD_UNIT_KIND_INDEX:
        return ORBISK_FIELD_INDEX;
    case UACPI_FIELD_UNIT_KIND_BANK:
        return ORBISK_FIELD_BANK;
    default:
        return ORBISK_FIELD_REGION;
    }
}

/* The index is checked first so that the subtraction cannot wrap. In a 4-byte buffer (32 bits), 8
   bits at index 24 fit; at index 28 only 4 bits are left and the field fails. */
static int buffer_field_fits(const uacpi_buffer_field *field) {
    uacpi_size bits;
    if (field->backing == UACPI_NULL) return 0;
    bits = field->backing->size * 8;
    return field->bit_index <= bits && field->bit_length <= bits - field->bit_index;
}

/* Reads a field as an evaluation of it does: an Integer when it fits one,
 * else a Buffer of its bytes (or the answer of a write-then-read space). */
uacpi_status orbisk_uacpi_read_field(uacpi_namespace_node *node, uacpi_object **out) {
    /* On success the caller gets a new object in *out; on failure *out is null. The type and size
       are settled first, then the raw bytes are read under the lock, and the object is made from
       them after the unlock. */
    uacpi_object *object = uacpi_namespace_node_get_object(node);
    uacpi_object_type readType = UACPI_OBJECT_INTEGER;
    uacpi_size bits = 0, bytes;
    uacpi_status status = UACPI_STATUS_OK;
    uacpi_u8 *data;
    uacpi_data_view view, response = {{0}, 0};

    *out = UACPI_NULL;
    if (object == UACPI_NULL) return UACPI_STATUS_INVALID_ARGUMENT;
    /* A field past its buffer's end reads nothing and fails, as an access
     * from AML does (the reference interpreter keeps such a field's name). */
    if (object->type == UACPI_OBJECT_BUFFER_FIELD && !buffer_field_fits(&object->buffer_field))
        return UACPI_STATUS_AML_OUT_OF_BOUNDS_INDEX;
    if (object->type == UACPI_OBJECT_BUFFER_FIELD) {
        bits = object->buffer_field.bit_length;
        /* Integers are 32 bits wide under revision 1, so a 40-bit field is a Buffer there and an
           Integer otherwise. force_buffer makes even a short field a Buffer. */
        if (object->buffer_field.force_buffer || bits > (g_uacpi_rt_ctx.is_rev1 ? 32u : 64u))
            readType = UACPI_OBJECT_BUFFER;
    } else if (object->type == UACPI_OBJECT_FIELD_UNIT) {
        status = uacpi_field_unit_get_read_type(object->field_unit, &readType);
        if (status == UACPI_STATUS_OK)
            status = uacpi_field_unit_get_bit_length(object->field_unit, &bits);
        if (status != UACPI_STATUS_OK) return status;
    } else {
        return UACPI_STATUS_INVALID_ARGUMENT;
    }

    /* A 12-bit field rounds up to 2 bytes and is then given 8, since the Integer path copies a
       whole uacpi_u64 out. A 72-bit Buffer keeps its 9 bytes. A field of no bits also gets 8, so
       calloc is never asked for 0 bytes. */
    bytes = uacpi_round_up_bits_to_bytes(bits);
    if (readType == UACPI_OBJECT_INTEGER || bytes < sizeof(uacpi_u64)) {
        /* Room for the integer and for a partial last byte's whole access. */
        bytes = bytes < sizeof(uacpi_u64) ? sizeof(uacpi_u64) : bytes;
    }
    /* Zeroed, so that bytes the read leaves untouched count as 0 in the value. */
    data = calloc(1, bytes);
    if (data == NULL) return UACPI_STATUS_OUT_OF_MEMORY;
    /* As the interpreter does, under the namespace write lock: a region's
     * first use drops and retakes it around the handler's attach. */
    status = uacpi_namespace_write_lock();
    /* The lock is not held on this path, so only the scratch memory is given back. */
    if (status != UACPI_STATUS_OK) {
        free(data);
        return status;
    }
    /* A field unit is told the size of the value wanted, 8 bytes for an Integer or the field's own
       bytes for a Buffer, not the size of the scratch memory, which may be larger. */
    if (object->type == UACPI_OBJECT_BUFFER_FIELD)
        status = uacpi_read_buffer_field(&object->buffer_field, data);
    else
        status = uacpi_read_field_unit(object->field_unit, data,
                                       readType == UACPI_OBJECT_INTEGER
                                           ? sizeof(uacpi_u64)
                                           : uacpi_round_up_bits_to_bytes(bits),
                                       &response);
    uacpi_namespace_write_unlock();
    if (status == UACPI_STATUS_OK) {
        if (readType == UACPI_OBJECT_INTEGER) {
            uacpi_u64 value = 0;
            memcpy(&value, data, sizeof value);
            *out = uacpi_object_create_integer(value);
        } else {
            /* When the read handed back a response, that is the field's value, with its own
               length; the scratch memory is then ignored. */
            if (response.data != UACPI_NULL) {
                view = response;
            } else {
                view.data = data;
                /* Counted from the bits again, because bytes may have been raised to 8: a 12-bit
                   Buffer field must show 2 bytes. */
                view.length = uacpi_round_up_bits_to_bytes(bits);
            }
            *out = uacpi_object_create_buffer(view);
            if (*out == UACPI_NULL) status = UACPI_STATUS_OUT_OF_MEMORY;
        }
        if (readType == UACPI_OBJECT_INTEGER && *out == UACPI_NULL)
            status = UACPI_STATUS_OUT_OF_MEMORY;
    }
    /* Reached on success and failure alike. The response goes back through uACPI's allocator and
       the scratch memory through the C library's, matching how each was obtained. */
    if (response.data != UACPI_NULL) uacpi_kernel_free(response.data);
    free(data);
    return status;
}

/* The node given is itself a candidate: it is returned if permanent, else the first permanent one
   after it, or null at the end of the list. */
static uacpi_namespace_node *permanent_from(uacpi_namespace_node *node) {
    while (node != UACPI_NULL && uacpi_namespace_node_is_temporary(node))
        node = node->next;
    return node;
}

/* Start of a walk that orbisk_uacpi_next_sibling continues until null. Children A, temporary T and
   B come out as A, then B. */
uacpi_namespace_node *orbisk_uacpi_first_child(uacpi_namespace_node *node) {
    return node == UACPI_NULL ? UACPI_NULL : permanent_from(node->child);
}

uacpi_namespace_node *orbisk_uacpi_next_sibling(uacpi_namespace_node *node) {
    return node == UACPI_NULL ? UACPI_NULL : permanent_from(node->next);
}

/* A node without an object gives -1, which matches no uACPI type, so callers can compare the
   result directly. */
int orbisk_uacpi_object_type(uacpi_namespace_node *node) {
    uacpi_object *object = uacpi_namespace_node_get_object(node);
    return object == UACPI_NULL ? -1 : (int)object->type;
}

uacpi_object *orbisk_uacpi_node_object(uacpi_namespace_node *node) {
    return uacpi_namespace_node_get_object(node);
}

/* Unlike orbisk_uacpi_node_object, this makes a new Reference object, which the caller has to
   release. Null can mean a node without an object or a failed allocation. */
uacpi_object *orbisk_uacpi_reference_to(uacpi_namespace_node *node) {
    uacpi_object *object = uacpi_namespace_node_get_object(node);
    return object == UACPI_NULL ? UACPI_NULL : uacpi_object_create_reference(object);
}

/* 0 is a valid answer, a method without arguments, so anything that is no method gives -1. */
int orbisk_uacpi_method_args(uacpi_namespace_node *node) {
    uacpi_object *object = uacpi_namespace_node_get_object(node);
    if (object == UACPI_NULL || object->type != UACPI_OBJECT_METHOD) return -1;
    return object->method->args;
}

/* Marked as uACPI marks its own: namespace initialisation runs _REG for these,
 * after \_SB._INI and before the other _INI methods. */
uacpi_status orbisk_uacpi_install_handler(uacpi_namespace_node *node, int space,
                                          uacpi_region_handler handler) {
    /* No user pointer is registered, so the handler has to find its state by other means. */
    return uacpi_install_address_space_handler_with_flags(node, (enum uacpi_address_space)space,
                                                          handler, UACPI_NULL,
                                                          UACPI_ADDRESS_SPACE_HANDLER_DEFAULT);
}

/* Undoes the mark set by orbisk_uacpi_install_handler for one space, on the root's handlers only.
   The handler itself stays installed. It has to run after the install and before namespace
   initialisation to have an effect. */
void orbisk_uacpi_skip_initial_reg(int space) {
    uacpi_address_space_handlers *handlers =
        uacpi_node_get_address_space_handlers(uacpi_namespace_root());
    uacpi_address_space_handler *handler;
    if (handlers == UACPI_NULL) return;
    for (handler = handlers->head; handler != UACPI_NULL; handler = handler->next)
        if (handler->space == (enum uacpi_address_space)space)
            handler->flags &= ~UACPI_ADDRESS_SPACE_HANDLER_DEFAULT;
}

static uacpi_iteration_decision count_loaded(void *user, struct uacpi_installed_table *table,
                                             uacpi_size index) {
    (void)index;
    if (table->flags & UACPI_TABLE_LOADED) (*(uacpi_size *)user)++;
    return UACPI_ITERATION_DECISION_CONTINUE;
}

uacpi_size orbisk_uacpi_loaded_tables(void) {
    uacpi_size count = 0;
    uacpi_for_each_table(0, count_loaded, &count);
    return count;
}

static uacpi_iteration_decision count_installed(void *user, struct uacpi_installed_table *table,
                                                uacpi_size index) {
    (void)table;
    *(uacpi_size *)user = index + 1;
    return UACPI_ITERATION_DECISION_CONTINUE;
}

uacpi_size orbisk_uacpi_installed_tables(void) {
    uacpi_size count = 0;
    uacpi_for_each_table(0, count_installed, &count);
    return count;
}

/* The caller's array, one byte per table index, and the number of entries it holds. */
struct loaded_list {
    uacpi_u8 *loaded;
    uacpi_size room;
};

static uacpi_iteration_decision mark_loaded(void *user, struct uacpi_installed_table *table,
                                            uacpi_size index) {
    struct loaded_list *list = user;
    /* Tables past the caller's room are left out, never written beyond the array. */
    if (index >= list->room) return UACPI_ITERATION_DECISION_BREAK;
    list->loaded[index] = (table->flags & UACPI_TABLE_LOADED) ? 1 : 0;
    return UACPI_ITERATION_DECISION_CONTINUE;
}

void orbisk_uacpi_loaded_list(uacpi_u8 *loaded, uacpi_size room) {
    struct loaded_list list = {loaded, room};
    /* Entries for which no table is visited stay 0, the same as not loaded. */
    memset(loaded, 0, room);
    uacpi_for_each_table(0, mark_loaded, &list);
}

const uacpi_u8 *orbisk_uacpi_definition(uacpi_namespace_node *node) {
    return node == UACPI_NULL ? UACPI_NULL : node->definition;
}

/* What find_holder looks for, as a pointer and as a physical address (0 when there is none), and
   where it puts the answer. */
struct table_search {
    const uacpi_u8 *byte;
    uacpi_phys_addr physical;
    struct orbisk_table_place *place;
    int found;
};

/* Tables from physical memory are matched by physical address, the others by pointer. With a table
   at 0x1000 of length 0x200, address 0x1040 gives offset 0x40, while 0x1200 is already outside. */
static uacpi_iteration_decision find_holder(void *user, struct uacpi_installed_table *table,
                                            uacpi_size index) {
    struct table_search *search = user;
    const uacpi_u8 *start = table->ptr;
    uacpi_u32 length = table->hdr.length;
    int physical = table->origin == UACPI_TABLE_ORIGIN_FIRMWARE_PHYSICAL ||
                   table->origin == UACPI_TABLE_ORIGIN_HOST_PHYSICAL;
    uacpi_u64 offset;
    if (!(table->flags & UACPI_TABLE_LOADED)) return UACPI_ITERATION_DECISION_CONTINUE;
    /* The lower bound is tested before the subtraction, which would otherwise wrap for an address
       below the table. */
    if (physical && search->physical != 0 && search->physical >= table->phys_addr &&
        search->physical - table->phys_addr < length)
        offset = search->physical - table->phys_addr;
    else if (!physical && start != UACPI_NULL && search->byte >= start &&
             search->byte < start + length)
        offset = (uacpi_u64)(search->byte - start);
    else
        return UACPI_ITERATION_DECISION_CONTINUE;
    memcpy(search->place->signature, table->hdr.signature, 4);
    memcpy(search->place->oem_table_id, table->hdr.oem_table_id, 8);
    search->place->length = length;
    search->place->offset = (uacpi_u32)offset;
    search->place->installed = index;
    search->found = 1;
    return UACPI_ITERATION_DECISION_BREAK;
}

/* The loaded tables of the holder's signature: up to it, and in all. */
static uacpi_iteration_decision count_signature(void *user, struct uacpi_installed_table *table,
                                                uacpi_size index) {
    /* Needs the signature and index that find_holder stored. With SSDTs loaded at indexes 1, 2 and
       4 and the holder at 2, number ends as 2 and of as 3. */
    struct orbisk_table_place *place = user;
    if (!(table->flags & UACPI_TABLE_LOADED) ||
        memcmp(table->hdr.signature, place->signature, 4) != 0)
        return UACPI_ITERATION_DECISION_CONTINUE;
    if (index <= place->installed) place->number++;
    place->of++;
    return UACPI_ITERATION_DECISION_CONTINUE;
}

int orbisk_uacpi_table_holding(const uacpi_u8 *byte, uacpi_phys_addr physical,
                               struct orbisk_table_place *place) {
    struct table_search search = {byte, physical, place, 0};
    /* Cleared before any return, so a failed search leaves zeros; count_signature also relies on
       its counters starting at 0. */
    memset(place, 0, sizeof(*place));
    if (byte == UACPI_NULL) return 0;
    uacpi_for_each_table(0, find_holder, &search);
    if (!search.found) return 0;
    /* A second pass, because the total includes tables that come after the holder, where the first
       pass stopped. */
    uacpi_for_each_table(0, count_signature, place);
    return 1;
}

/* Null gives 0, and so does a dangling node, one already taken out of the namespace though its
   memory is still held. */
int orbisk_uacpi_is_permanent(uacpi_namespace_node *node) {
    return node != UACPI_NULL && !uacpi_namespace_node_is_temporary(node) &&
           !uacpi_namespace_node_is_dangling(node);
}
