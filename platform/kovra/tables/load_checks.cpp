// Checks of the loaded namespace: a zero-length _HID or _CID string, and a
// package element that names an object no table defines.
#include "platform/kovra/tables/load_checks.h"

#include "platform/kovra/tables/glue.h"
#include "platform/kovra/tables/kovra_tables.h"

#include <uacpi/namespace.h>
#include <uacpi/uacpi.h>

#include <cstring>
#include <string>

namespace kovra::tables {

namespace {

// Packages inside packages are looked into this deep.
constexpr int kMaxDepth = 8;

std::string PathOf(uacpi_namespace_node *node) {
    std::string path = NodePath(node);
    return path.empty() ? "?" : path;
}

// A string counts as empty if it has no bytes or starts with a terminator. The length is tested
// first so that the first character is not read from an empty view, and an object of another type
// gives false.
bool IsEmptyString(uacpi_object *object) {
    uacpi_data_view view{};
    return uacpi_object_get_type(object) == UACPI_OBJECT_STRING &&
           uacpi_object_get_string(object, &view) == UACPI_STATUS_OK &&
           (view.length == 0 || view.const_text[0] == '\0');
}

// Made afresh for each node by CheckLoadedNode, so nothing carries over between nodes except what
// goes into the sandbox's log.
struct Checker {
    Sandbox &sandbox;

    void Id(uacpi_namespace_node *node, uacpi_object *object, const char *name) {
        bool empty = IsEmptyString(object);
        uacpi_object_array elements{};
        // A _CID may be a package of IDs, so its elements are tested too. The loop ends at the
        // first empty one, which gives at most one note per node.
        if (!empty && std::strcmp(name, "_CID") == 0 &&
            uacpi_object_get_package(object, &elements) == UACPI_STATUS_OK)
            for (size_t i = 0; i < elements.count && !empty; i++)
                empty = IsEmptyString(elements.objects[i]);
        if (empty) sandbox.Say(PathOf(node) + ": a zero-length " + name + " string", true);
    }

    // `node` stays the named outermost package through the recursion, while `where` grows by one
    // index per level: element 0 of the package at element 2 is reported as "[2][0]".
    void Package(uacpi_namespace_node *node, uacpi_object *package, const std::string &where,
                 int depth) {
        uacpi_object_array elements{};
        // Visit starts at depth 0, so a package at depth 8 is still read and one at depth 9 is
        // passed over without a note. The limit also ends the recursion if a package contains
        // itself.
        if (depth > kMaxDepth || uacpi_object_get_package(package, &elements) != UACPI_STATUS_OK)
            return;
        // Names in the package are resolved from the scope that holds the node, not from the node
        // itself.
        uacpi_namespace_node *scope = uacpi_namespace_node_parent(node);
        for (size_t i = 0; i < elements.count; i++) {
            uacpi_object *element = elements.objects[i];
            auto at = [&] { return where + "[" + std::to_string(i) + "]"; };
            if (uacpi_object_get_type(element) == UACPI_OBJECT_PACKAGE) {
                Package(node, element, at(), depth + 1);
            } else if (uacpi_object_is_aml_namepath(element)) {
                uacpi_namespace_node *target = nullptr;
                // A success status with no target still counts as unresolved and is reported.
                if (uacpi_object_resolve_as_aml_namepath(element, scope, &target) ==
                        UACPI_STATUS_OK &&
                    target != nullptr)
                    continue;
                sandbox.Say(PathOf(node) + ": package element " + at() +
                                " names no object: " + Printable(StringText(element), kMaxLogLine),
                            true);
            }
        }
    }

    // The objects are read where they stand: nothing runs while they are looked at.
    void Visit(uacpi_namespace_node *node) {
        uacpi_object_name name = uacpi_namespace_node_name(node);
        // The name is compared as exactly four bytes, without relying on a terminator.
        bool isHid = std::memcmp(name.text, "_HID", 4) == 0;
        bool isCid = std::memcmp(name.text, "_CID", 4) == 0;
        int type = orbisk_uacpi_object_type(node);
        bool id = (isHid || isCid) && type == UACPI_OBJECT_STRING;
        if (type != UACPI_OBJECT_PACKAGE && !id) return;
        uacpi_object *object = orbisk_uacpi_node_object(node);
        if (object == nullptr) return;
        // A _CID package passes through both checks, first for empty IDs and then for unresolved
        // names; a _HID package can only give notes from the second.
        if (isHid || isCid) Id(node, object, isHid ? "_HID" : "_CID");
        if (type == UACPI_OBJECT_PACKAGE) Package(node, object, "", 0);
    }
};

} // namespace

void CheckLoadedNode(Sandbox &sandbox, uacpi_namespace_node *node) {
    Checker{sandbox}.Visit(node);
}

} // namespace kovra::tables
