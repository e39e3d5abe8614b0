// Namespace operations: the walk, object names and object-information blocks.
#include "platform/kovra/machine_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kovra;

// Answers namespace queries on the installed machine: a depth-first walk that hands objects to a
// callback, and calls that turn one handle into a name, an information block or an origin record.
// Handles become node indexes through IndexOf, and an unknown one ends the call with
// AE_BAD_PARAMETER. The single-object calls hold the machine's lock from start to end, while the
// walk takes it only between callbacks. For an information block, FillDeviceInfo evaluates the
// device's children one by one through ChildValue. The two calls that fill an ACPI_BUFFER report
// the needed size in Length when it is too small.
ACPI_STATUS AcpiWalkNameSpace(ACPI_OBJECT_TYPE type, ACPI_HANDLE startObject, uint32_t maxDepth,
                              ACPI_WALK_CALLBACK callback, void *context, void **returnValue) {
    // A share of the machine for the whole walk; its lock is held only while
    // choosing the next node, so the callback may call anything, from this
    // thread or another.
    std::shared_ptr<Machine> machine = Share();
    Machine::Impl &m = Inside(*machine);
    if (callback == nullptr || maxDepth == 0) return AE_BAD_PARAMETER;

    // Depth first without recursion: one (node, next child) pair per level.
    struct Level {
        uint32_t node;
        size_t nextChild;
    };
    std::vector<Level> stack;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        int64_t start = IndexOf(m, startObject);
        if (start < 0) return AE_BAD_PARAMETER;
        // The start object only seeds the stack; the callback sees what lies below it.
        stack.push_back({static_cast<uint32_t>(start), 0});
    }
    while (!stack.empty()) {
        uint32_t child = 0, childType = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(m.lock);
            Level &top = stack.back();
            // Looked up again by index each round, so no reference into the node table is held
            // while the callback runs unlocked.
            const std::vector<uint32_t> &children = m.nodes[top.node].children;
            if (top.nextChild >= children.size()) {
                stack.pop_back();
                continue;
            }
            // The position moves on before the callback and any descent, so once the child's level
            // is popped the parent continues with the next sibling.
            child = children[top.nextChild++];
            childType = m.nodes[child].type;
        }
        // With only the start object stacked this is 1, the level of its direct children; a
        // maxDepth of 1 therefore never pushes a second level.
        uint32_t level = static_cast<uint32_t>(stack.size());
        ACPI_STATUS status = AE_OK;
        // The filter decides only whether the callback runs. An object of another type keeps AE_OK
        // and is still descended into, so matches below it are found.
        if (type == ACPI_TYPE_ANY || type == childType)
            status = callback(HandleOf(child), level, context, returnValue);
        if (status == AE_CTRL_TERMINATE) return AE_OK;
        if (status == AE_CTRL_DEPTH) continue; // skip this object's subtree
        if (status != AE_OK) return status;
        if (level < maxDepth) stack.push_back({child, 0});
    }
    // Reached only when the walk runs to its end; a callback that stops it decides the result
    // itself. The guard is declared after `machine`, so the mutex is released before the share
    // that keeps it alive.
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    return machine->faults.walkStatus;
}

// The full path of a node: "\" for the root, "\_SB_.PCI0" below it.
static std::string FullPath(const Machine::Impl &m, uint32_t index) {
    if (index == 0) return "\\";
    std::vector<uint32_t> chain;
    for (uint32_t at = index; at != 0; at = m.nodes[at].parent)
        chain.push_back(at);
    std::string path = "\\";
    // The chain runs from the node upwards, so it is read backwards: {PCI0, _SB_} gives "\_SB_."
    // at i = 1, then "PCI0" without a dot at i = 0.
    for (size_t i = chain.size(); i-- > 0;) {
        path.append(m.nodes[chain[i]].name, 4);
        if (i != 0) path += '.';
    }
    return path;
}

// Length comes in as the room available and goes out as the bytes needed or written. A caller can
// ask for the size with Length 0, but Pointer must be non-null even then.
ACPI_STATUS AcpiGetName(ACPI_HANDLE object, uint32_t nameType, ACPI_BUFFER *returnBuffer) {
    LockedMachine machine;
    Machine::Impl &m = Inside(*machine);
    if (returnBuffer == nullptr || returnBuffer->Pointer == nullptr) return AE_BAD_PARAMETER;
    if (nameType != ACPI_SINGLE_NAME && nameType != ACPI_FULL_PATHNAME) return AE_BAD_PARAMETER;
    int64_t index = IndexOf(m, object);
    if (index < 0) return AE_BAD_PARAMETER;
    const Node &node = m.nodes[index];
    if (node.failName != AE_OK) return node.failName;

    std::string text;
    if (nameType == ACPI_SINGLE_NAME) {
        char name[4];
        NodeName(node, index == 0, name);
        // The name is four bytes without a NUL, hence the explicit length.
        text.assign(name, 4);
    } else {
        text = FullPath(m, static_cast<uint32_t>(index));
    }
    // Counts the NUL: "\_SB_.PCI0" needs 11 bytes, a single name 5.
    uint32_t needed = static_cast<uint32_t>(text.size() + 1);
    if (returnBuffer->Length < needed) {
        returnBuffer->Length = needed;
        return AE_BUFFER_OVERFLOW;
    }
    std::memcpy(returnBuffer->Pointer, text.c_str(), needed);
    returnBuffer->Length = needed;
    return AE_OK;
}

// An EISA ID integer as its text. Stored little-endian, the ID reads
// big-endian: 0x0A0CD041 -> 41 D0 0C 0A -> three 5-bit letters 'P','N','P'
// (each + 0x40) and the product number 0C0A: "PNP0C0A".
static void EisaIdText(uint64_t value, char out[ACPI_DEVICE_ID_LENGTH]) {
    uint32_t v = static_cast<uint32_t>(value);
    // Reverses the four bytes, 0x0A0CD041 to 0x41D00C0A, so that the letters and digits can be
    // taken from the top down.
    uint32_t id = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    static const char hex[] = "0123456789ABCDEF";
    out[0] = static_cast<char>(0x40 + ((id >> 26) & 0x1F));
    out[1] = static_cast<char>(0x40 + ((id >> 21) & 0x1F));
    out[2] = static_cast<char>(0x40 + ((id >> 16) & 0x1F));
    out[3] = hex[(id >> 12) & 0xF];
    out[4] = hex[(id >> 8) & 0xF];
    out[5] = hex[(id >> 4) & 0xF];
    out[6] = hex[id & 0xF];
    out[7] = '\0';
}

// A hardware or compatible ID value as text: an EISA integer or a string
// (at most 8 characters). False for any other type.
static bool IdText(const Value &value, char out[ACPI_DEVICE_ID_LENGTH]) {
    // Zeroing comes first because strncpy adds no NUL to a string that fills its limit; the last
    // byte, never written below, ends it.
    std::memset(out, 0, ACPI_DEVICE_ID_LENGTH);
    if (value.type == ACPI_TYPE_INTEGER) {
        EisaIdText(value.integer, out);
        return true;
    }
    if (value.type == ACPI_TYPE_STRING) {
        std::strncpy(out, value.string.c_str(), ACPI_DEVICE_ID_LENGTH - 1);
        return true;
    }
    return false;
}

// Evaluates the device's child `name` with no arguments. An evaluation
// stopped for its time fails the whole query (`timedOut`): the block would
// otherwise show the device without a word.
static bool ChildValue(Machine::Impl &m, uint32_t device, const char *name, Value &out,
                       bool &timedOut) {
    // Resolve does not search enclosing scopes, so a name the device lacks is not taken from its
    // parent.
    int64_t child = Resolve(m, device, name);
    if (child < 0) return false;
    bool hasResult = false;
    ACPI_STATUS status = EvaluateNode(m, static_cast<uint32_t>(child), {}, out, hasResult);
    // Only ever set, so one flag can collect a timeout across many calls.
    if (status == AE_TIME) timedOut = true;
    return status == AE_OK && hasResult;
}

// Expects `info` zeroed. A child that is absent, fails or has an unsuitable type just leaves its
// Valid bit clear; only a timeout fails the whole block, and that is reported after the remaining
// children have been tried.
static ACPI_STATUS FillDeviceInfo(Machine::Impl &m, uint32_t device, ACPI_DEVICE_INFO &info) {
    bool timedOut = false;
    Value value;
    if (ChildValue(m, device, "_HID", value, timedOut) && IdText(value, info.HardwareId))
        info.Valid |= ACPI_VALID_HID;
    if (ChildValue(m, device, "_UID", value, timedOut)) {
        if (value.type == ACPI_TYPE_INTEGER) {
            char text[24];
            std::snprintf(text, sizeof text, "%llu",
                          static_cast<unsigned long long>(value.integer));
            // Leaves at least one zero byte as terminator; a number with too many digits keeps its
            // leading ones.
            size_t length = std::min(std::strlen(text), size_t(ACPI_DEVICE_ID_LENGTH - 1));
            std::memcpy(info.UniqueId, text, length); // the rest of the block is zero
            info.Valid |= ACPI_VALID_UID;
        } else if (value.type == ACPI_TYPE_STRING) {
            std::strncpy(info.UniqueId, value.string.c_str(), ACPI_DEVICE_ID_LENGTH - 1);
            info.Valid |= ACPI_VALID_UID;
        }
    }
    if (ChildValue(m, device, "_CID", value, timedOut)) {
        // One ID, or a package of them (read in place, not copied).
        const Value *ids = &value;
        size_t idCount = 1;
        if (value.type == ACPI_TYPE_PACKAGE) {
            ids = value.package.data();
            idCount = value.package.size();
        }
        uint32_t count = 0;
        // The count advances only for a usable ID, so others leave no gap: integer, buffer, string
        // fill slots 0 and 1. The limit is tested first, which keeps IdText inside the array. An
        // empty package leaves the count 0 and the bit clear.
        for (size_t i = 0; i < idCount; i++)
            if (count < ACPI_MAX_CID && IdText(ids[i], info.CompatibilityId[count])) count++;
        info.CompatibilityIdCount = count;
        if (count != 0) info.Valid |= ACPI_VALID_CID;
    }
    if (ChildValue(m, device, "_ADR", value, timedOut) && value.type == ACPI_TYPE_INTEGER) {
        info.Address = value.integer;
        info.Valid |= ACPI_VALID_ADR;
    }
    if (ChildValue(m, device, "_STA", value, timedOut) && value.type == ACPI_TYPE_INTEGER) {
        // Without _STA this stays 0, so only the Valid bit tells that apart from a method that
        // returned 0.
        info.CurrentStatus = static_cast<uint32_t>(value.integer);
        info.Valid |= ACPI_VALID_STA;
    }
    static const char *const sxd[4] = {"_S1D", "_S2D", "_S3D", "_S4D"};
    // 0xFF marks a state without an answer, since 0 is a real D-state. One Valid bit covers all
    // four: if only _S3D returns 2, the bytes are FF FF 02 FF with the bit set.
    std::memset(info.HighestDstates, 0xFF, sizeof info.HighestDstates);
    for (int i = 0; i < 4; i++) {
        if (ChildValue(m, device, sxd[i], value, timedOut) && value.type == ACPI_TYPE_INTEGER) {
            info.HighestDstates[i] = static_cast<uint8_t>(value.integer);
            info.Valid |= ACPI_VALID_SXDS;
        }
    }
    return timedOut ? AE_TIME : AE_OK;
}

ACPI_STATUS AcpiGetObjectInfo(ACPI_HANDLE object, ACPI_BUFFER *returnBuffer) {
    LockedMachine machine;
    Machine::Impl &m = Inside(*machine);
    if (returnBuffer == nullptr || returnBuffer->Pointer == nullptr) return AE_BAD_PARAMETER;
    int64_t index = IndexOf(m, object);
    if (index < 0) return AE_BAD_PARAMETER;
    const Node &node = m.nodes[index];
    if (node.failInfo != AE_OK) return node.failInfo;
    // Checked before any evaluation, so a call with too small a buffer runs none of the device's
    // methods.
    if (returnBuffer->Length < sizeof(ACPI_DEVICE_INFO)) {
        returnBuffer->Length = sizeof(ACPI_DEVICE_INFO);
        return AE_BUFFER_OVERFLOW;
    }

    ACPI_DEVICE_INFO info;
    // The block is built locally and copied out only on success, so a timeout leaves the caller's
    // buffer untouched. Zeroing also supplies the clear Valid bits and string ends FillDeviceInfo
    // relies on.
    std::memset(&info, 0, sizeof info);
    // The root is reported as ACPI_TYPE_ANY whatever its node holds, so it is never queried as a
    // device.
    info.Type = index == 0 ? ACPI_TYPE_ANY : node.type;
    NodeName(node, index == 0, info.Name);
    if (info.Type == ACPI_TYPE_DEVICE) {
        ACPI_STATUS status = FillDeviceInfo(m, static_cast<uint32_t>(index), info);
        if (status != AE_OK) return status;
    }
    std::memcpy(returnBuffer->Pointer, &info, sizeof info);
    returnBuffer->Length = sizeof info;
    return AE_OK;
}

ACPI_STATUS KovraObjectOrigin(ACPI_HANDLE object, KOVRA_OBJECT_ORIGIN *origin) {
    LockedMachine machine;
    Machine::Impl &m = Inside(*machine);
    if (origin == nullptr) return AE_BAD_PARAMETER;
    int64_t index = IndexOf(m, object);
    if (index < 0) return AE_BAD_PARAMETER;
    // Filled locally so that `origin` is written only when the evaluator returns AE_OK.
    KOVRA_OBJECT_ORIGIN found{};
    ACPI_STATUS status = m.evaluator->Origin(m.nodes, static_cast<uint32_t>(index), found);
    if (status == AE_OK) *origin = found;
    return status;
}
