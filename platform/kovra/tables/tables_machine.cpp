// The tables machine: uACPI loads the tables over the sandbox, and a
// kovra::Machine mirrors its namespace (names, types in the library's
// numbering, stable handles) while every evaluation runs live in uACPI.
#include "platform/kovra/machine_impl.h"
#include "platform/kovra/tables/engine.h"
#include "platform/kovra/tables/glue.h"

#include <uacpi/context.h>
#include <uacpi/notify.h>
#include <uacpi/uacpi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace kovra::tables {

namespace {

// Versions the driver reports, as the built-in machine's.
constexpr Versions kVersions{1, 21, 1, 17, 1, 19};
// Nesting a result or an argument may have; deeper is taken for a loop.
constexpr int kMaxDepth = 32;

// The machine's index of each mirrored uACPI node: open addressing in one
// array, which is built and freed at a fraction of a node-per-entry map's cost.
class NodeIndex {
  public:
    // The index of `node`, or -1.
    int64_t Find(const uacpi_namespace_node *node) const {
        if (slots_.empty()) return -1;
        for (size_t at = Home(node);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at].node == node) return slots_[at].index;
            if (slots_[at].node == nullptr) return -1;
        }
    }
    // `node` must not be in yet.
    void Insert(const uacpi_namespace_node *node, uint32_t index) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t at = Home(node);
        while (slots_[at].node != nullptr)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = {node, index};
        count_++;
    }

  private:
    struct Slot {
        const uacpi_namespace_node *node = nullptr;
        uint32_t index = 0;
    };
    size_t Home(const uacpi_namespace_node *node) const {
        auto key = reinterpret_cast<uintptr_t>(node);
        return static_cast<size_t>((key >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (slots_.size() - 1);
    }
    void Grow() {
        std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
        old.swap(slots_);
        count_ = 0;
        for (const Slot &slot : old)
            if (slot.node != nullptr) Insert(slot.node, slot.index);
    }
    std::vector<Slot> slots_; // a power of two long, at most half full
    size_t count_ = 0;
};

class Engine;
// The engine whose state uACPI holds now (under EngineLock), or none.
Engine *current = nullptr;

// The uACPI engine: the tables loaded over its sandbox, the machine's nodes
// mirroring uACPI's namespace, and every evaluation run live in uACPI.
class Engine final : public Evaluator {
  public:
    Engine() = default;
    ~Engine() override {
        std::lock_guard<std::recursive_mutex> guard(EngineLock());
        Retire();
    }

    Sandbox sandbox;

    // Makes uACPI this engine's: the previous one is torn down first.
    void Adopt() {
        if (current != nullptr && current != this) current->Retire();
        current = this;
        SetActive(&sandbox);
    }

    // Ends uACPI's state if it is ours; our handles then fail cleanly.
    void Retire() {
        if (current != this) return;
        SetActive(&sandbox);
        sandbox.RunWork();
        // Tearing down runs _REG disconnections, which may Notify: no work is
        // taken on any more and what is said goes nowhere.
        std::vector<std::string> unheard;
        sandbox.notes = &unheard;
        sandbox.retiring = true;
        uacpi_state_reset();
        SetActive(nullptr);
        current = nullptr;
    }

    // The namespace as uACPI holds it, depth first, into the machine: after
    // the load all of it, later what a table that AML loaded has added (at
    // the end of its parent's children, so that every handle stays).
    void Mirror(Nodes &machine) {
        if (nodes_.empty()) {
            nodes_.push_back(uacpi_namespace_root());
            indices_.Insert(uacpi_namespace_root(), 0);
        }
        // Each node with its parent's machine index.
        std::vector<std::pair<uacpi_namespace_node *, uint32_t>> stack;
        auto pushChildren = [&stack](uacpi_namespace_node *parent, uint32_t parentIndex) {
            size_t mark = stack.size();
            for (auto *child = orbisk_uacpi_first_child(parent); child != nullptr;
                 child = orbisk_uacpi_next_sibling(child))
                stack.emplace_back(child, parentIndex);
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        };
        pushChildren(uacpi_namespace_root(), 0);
        // Room for every node at once: growing the node arrays step by step
        // copies them and touches fresh pages again each time.
        size_t total = 1;
        std::vector<uacpi_namespace_node *> pending{uacpi_namespace_root()};
        while (!pending.empty()) {
            uacpi_namespace_node *parent = pending.back();
            pending.pop_back();
            for (auto *child = orbisk_uacpi_first_child(parent); child != nullptr;
                 child = orbisk_uacpi_next_sibling(child), total++)
                pending.push_back(child);
        }
        total = std::min<size_t>(total, kMaxNodes);
        machine.reserve(total);
        nodes_.reserve(total);
        while (!stack.empty()) {
            auto [node, parentIndex] = stack.back();
            stack.pop_back();
            int64_t index = indices_.Find(node);
            if (index < 0) {
                if (machine.size() >= kMaxNodes) return;
                index = Add(machine, node, parentIndex);
            }
            pushChildren(node, static_cast<uint32_t>(index));
        }
        loadedTables_ = orbisk_uacpi_loaded_tables();
    }

    ACPI_STATUS Evaluate(Nodes &machine, uint32_t index, const std::vector<Value> &args, Value &out,
                         bool &hasResult) override {
        std::lock_guard<std::recursive_mutex> guard(EngineLock());
        if (current != this) return AE_NOT_EXIST; // a newer tables machine replaced us
        if (index == 0 || index >= nodes_.size()) return AE_BAD_PARAMETER;
        SetActive(&sandbox);
        sandbox.firstError.clear();
        uacpi_namespace_node *node = nodes_[index];
        ACPI_STATUS status = EvaluateNode(machine, node, args, 0, out, hasResult);
        machine[index].type = TypeOf(node); // CopyObject may change it
        if (orbisk_uacpi_loaded_tables() != loadedTables_) Mirror(machine); // Load, LoadTable
        sandbox.Settle();
        return status;
    }

    // The processors whose block holds a P_CNT register (its first 4 bytes,
    // I/O space): processor ID -> port.
    std::map<uint32_t, uint32_t> ThrottledProcessors(Nodes &machine) {
        std::map<uint32_t, uint32_t> ports;
        for (uint32_t index = 1; index < machine.size(); index++) {
            if (machine[index].type != ACPI_TYPE_PROCESSOR) continue;
            Value processor;
            bool hasResult = false;
            if (Evaluate(machine, index, {}, processor, hasResult) == AE_OK && hasResult &&
                processor.pblkAddress != 0 && processor.pblkLength >= 4)
                ports[processor.procId] = processor.pblkAddress;
        }
        return ports;
    }

    // From now on a duty change shows in these P_CNT registers: THT_EN (bit
    // 4) and the duty value at the FADT's offset.
    void ShowDutyIn(std::map<uint32_t, uint32_t> ports, uint8_t dutyOffset) {
        std::lock_guard<std::recursive_mutex> guard(EngineLock());
        pcnt_ = std::move(ports);
        dutyOffset_ = dutyOffset;
    }

    // A register write from the driver side, as AML will read it.
    void DutyChanged(uint32_t procId, uint32_t duty) override {
        std::lock_guard<std::recursive_mutex> guard(EngineLock());
        auto it = pcnt_.find(procId);
        if (it == pcnt_.end()) return;
        uint64_t value = duty == 0 ? 0 : (1u << 4) | (static_cast<uint64_t>(duty) << dutyOffset_);
        sandbox.io.Write(it->second & 0xFFFF, 4, value);
    }

  private:
    uint32_t Add(Nodes &machine, uacpi_namespace_node *node, uint32_t parent) {
        Node mirror;
        mirror.parent = parent;
        uacpi_object_name name = uacpi_namespace_node_name(node);
        std::memcpy(mirror.name, name.text, 4);
        mirror.type = TypeOf(node);
        mirror.argCount = static_cast<uint32_t>(std::max(orbisk_uacpi_method_args(node), 0));
        auto index = static_cast<uint32_t>(machine.size());
        machine.push_back(std::move(mirror));
        machine[parent].children.push_back(index);
        nodes_.push_back(node);
        indices_.Insert(node, index);
        return index;
    }

    // The machine's index of a uACPI node, mirroring it (and its missing
    // ancestors) when it came after the load; -1 for a method's temporary
    // node, which is gone when the method returns.
    int64_t IndexFor(Nodes &machine, uacpi_namespace_node *node) {
        int64_t found = indices_.Find(node);
        if (found >= 0) return found;
        uacpi_namespace_node *parent = uacpi_namespace_node_parent(node);
        if (parent == nullptr || !orbisk_uacpi_is_permanent(node) || machine.size() >= kMaxNodes)
            return -1;
        int64_t parentIndex = IndexFor(machine, parent);
        return parentIndex < 0 ? -1 : Add(machine, node, static_cast<uint32_t>(parentIndex));
    }

    // The library's type number for what a node holds. uACPI keeps the root
    // scopes as uninitialised objects; the reference interpreter makes \_SB_
    // and \_TZ_ devices and the others scopes.
    static uint32_t TypeOf(uacpi_namespace_node *node) {
        int type = orbisk_uacpi_object_type(node);
        if (uacpi_namespace_node_is_alias(node))
            return type == UACPI_OBJECT_METHOD ? ACPI_TYPE_LOCAL_METHOD_ALIAS
                                               : ACPI_TYPE_LOCAL_ALIAS;
        switch (type) {
        case -1:
            return ACPI_TYPE_ANY;
        case UACPI_OBJECT_UNINITIALIZED:
            if (node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_SB) ||
                node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_TZ))
                return ACPI_TYPE_DEVICE;
            if (node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_GPE) ||
                node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_PR) ||
                node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_SI))
                return ACPI_TYPE_LOCAL_SCOPE;
            return ACPI_TYPE_ANY;
        case UACPI_OBJECT_FIELD_UNIT:
            switch (orbisk_uacpi_field_kind(node)) {
            case ORBISK_FIELD_BANK:
                return ACPI_TYPE_LOCAL_BANK_FIELD;
            case ORBISK_FIELD_INDEX:
                return ACPI_TYPE_LOCAL_INDEX_FIELD;
            default:
                return ACPI_TYPE_LOCAL_REGION_FIELD;
            }
        case UACPI_OBJECT_REFERENCE:
        case UACPI_OBJECT_BUFFER_INDEX:
            return ACPI_TYPE_LOCAL_REFERENCE;
        default:
            return static_cast<uint32_t>(type); // 1 to 16 are numbered alike
        }
    }

    // `depth`: how deep inside a result this evaluation is (a package's
    // element that names a data object is that object's value).
    ACPI_STATUS EvaluateNode(Nodes &machine, uacpi_namespace_node *node,
                             const std::vector<Value> &args, int depth, Value &out,
                             bool &hasResult) {
        uacpi_object *result = nullptr;
        uacpi_status status = UACPI_STATUS_OK;
        uacpi_namespace_node *scope = node;
        switch (orbisk_uacpi_object_type(node)) {
        case UACPI_OBJECT_METHOD: {
            // \_OSI takes one String; anything else is the reference
            // interpreter's AE_TYPE (uACPI's native call would leak its arguments).
            if (node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_OSI) &&
                (args.empty() || args[0].type != ACPI_TYPE_STRING))
                return AE_TYPE;
            // uACPI wants exactly the method's arguments; the reference
            // interpreter drops extra ones and leaves missing ones
            // uninitialised, failing only where the method uses them.
            auto wanted = static_cast<size_t>(std::max(orbisk_uacpi_method_args(node), 0));
            std::vector<uacpi_object *> objects;
            ACPI_STATUS converted = AE_OK;
            for (size_t i = 0; i < wanted && converted == AE_OK; i++) {
                uacpi_object *object = nullptr;
                if (i < args.size())
                    converted = ToObject(machine, args[i], 0, object);
                else if ((object = uacpi_object_create_uninitialized()) == nullptr)
                    converted = AE_NO_MEMORY;
                if (object != nullptr) objects.push_back(object);
            }
            if (converted == AE_OK) {
                uacpi_object_array array{objects.data(), objects.size()};
                status = uacpi_eval(node, nullptr, &array, &result);
            }
            for (uacpi_object *object : objects)
                uacpi_object_unref(object);
            if (converted != AE_OK) return converted;
            if (args.size() < wanted && status == UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE &&
                (sandbox.firstError.find(": Uninitialized,") != std::string::npos ||
                 sandbox.firstError.rfind("Return of an uninitialized object", 0) == 0)) {
                if (result != nullptr) uacpi_object_unref(result);
                return AE_AML_UNINITIALIZED_ARG; // a missing argument was used
            }
            break;
        }
        case UACPI_OBJECT_FIELD_UNIT:
        case UACPI_OBJECT_BUFFER_FIELD:
            status = orbisk_uacpi_read_field(node, &result);
            break;
        case UACPI_OBJECT_INTEGER:
        case UACPI_OBJECT_STRING:
        case UACPI_OBJECT_BUFFER:
        case UACPI_OBJECT_PACKAGE:
        case UACPI_OBJECT_PROCESSOR:
            scope = uacpi_namespace_node_parent(node);
            status = uacpi_eval(node, nullptr, nullptr, &result);
            break;
        default:
            return AE_TYPE; // devices, scopes, mutexes, events, regions, ...
        }
        if (status != UACPI_STATUS_OK) {
            if (result != nullptr) uacpi_object_unref(result);
            return StatusOf(status, sandbox.firstError);
        }
        ACPI_STATUS converted = AE_OK;
        if (result != nullptr && uacpi_object_get_type(result) != UACPI_OBJECT_UNINITIALIZED) {
            converted = ToValue(machine, result, scope, depth, out);
            hasResult = converted == AE_OK;
        }
        if (result != nullptr) uacpi_object_unref(result);
        return converted;
    }

    // A value from the caller as a uACPI object (a new reference).
    ACPI_STATUS ToObject(Nodes &machine, const Value &value, int depth, uacpi_object *&out) {
        if (depth > kMaxDepth) return AE_AML_OPERAND_VALUE;
        switch (value.type) {
        case ACPI_TYPE_INTEGER:
            out = uacpi_object_create_integer(value.integer);
            break;
        case ACPI_TYPE_STRING: {
            // uACPI's strings count their terminating NUL.
            std::string text = value.string;
            uacpi_data_view view{};
            view.const_text = text.c_str();
            view.length = text.size() + 1;
            out = uacpi_object_create_string(view);
            break;
        }
        case ACPI_TYPE_BUFFER: {
            uacpi_data_view view{};
            view.const_bytes = value.buffer.data();
            view.length = value.buffer.size();
            out = uacpi_object_create_buffer(view);
            break;
        }
        case ACPI_TYPE_PACKAGE: {
            std::vector<uacpi_object *> elements;
            ACPI_STATUS status = AE_OK;
            for (const Value &element : value.package) {
                uacpi_object *object = nullptr;
                status = ToObject(machine, element, depth + 1, object);
                if (status != AE_OK) break;
                elements.push_back(object);
            }
            if (status == AE_OK)
                out = uacpi_object_create_package({elements.data(), elements.size()});
            for (uacpi_object *element : elements)
                uacpi_object_unref(element);
            if (status != AE_OK) return status;
            break;
        }
        case ACPI_TYPE_ANY: { // a reference to a named object
            int64_t index = IndexOf(machine, static_cast<ACPI_HANDLE>(value.integer));
            if (index <= 0 || static_cast<size_t>(index) >= nodes_.size()) return AE_BAD_PARAMETER;
            out = orbisk_uacpi_reference_to(nodes_[index]);
            if (out == nullptr) return AE_NOT_EXIST;
            return AE_OK;
        }
        default:
            return AE_AML_OPERAND_TYPE;
        }
        return out == nullptr ? AE_NO_MEMORY : AE_OK;
    }

    // A uACPI result as a value. A name inside a package (`Package () {LNKA,
    // 0}`: uACPI keeps it as a path) becomes a reference to the object, or,
    // as the reference interpreter gives it, the value of a data object.
    ACPI_STATUS ToValue(Nodes &machine, uacpi_object *object, uacpi_namespace_node *scope,
                        int depth, Value &out) {
        if (depth > kMaxDepth) return AE_AML_OPERAND_VALUE;
        uacpi_data_view view{};
        switch (uacpi_object_get_type(object)) {
        case UACPI_OBJECT_INTEGER: {
            uint64_t value = 0;
            uacpi_object_get_integer(object, &value);
            out = Value::Int(value);
            return AE_OK;
        }
        case UACPI_OBJECT_STRING:
            if (uacpi_object_is_aml_namepath(object))
                return NamedValue(machine, object, scope, depth, out);
            uacpi_object_get_string(object, &view);
            out = Value::Str(view.length == 0 ? std::string()
                                              : std::string(view.const_text,
                                                            strnlen(view.const_text, view.length)));
            return AE_OK;
        case UACPI_OBJECT_BUFFER:
            uacpi_object_get_buffer(object, &view);
            out =
                Value::Buf(std::vector<uint8_t>(view.const_bytes, view.const_bytes + view.length));
            return AE_OK;
        case UACPI_OBJECT_PACKAGE: {
            uacpi_object_array array{};
            uacpi_object_get_package(object, &array);
            std::vector<Value> elements(array.count);
            for (size_t i = 0; i < array.count; i++) {
                ACPI_STATUS status =
                    ToValue(machine, array.objects[i], scope, depth + 1, elements[i]);
                if (status != AE_OK) return status;
            }
            out = Value::Pkg(std::move(elements));
            return AE_OK;
        }
        case UACPI_OBJECT_PROCESSOR: {
            uacpi_processor_info info{};
            uacpi_object_get_processor_info(object, &info);
            out = Value::Proc(info.id, info.block_address, info.block_length);
            return AE_OK;
        }
        case UACPI_OBJECT_REFERENCE: {
            uacpi_object *inner = nullptr;
            if (uacpi_object_get_dereferenced(object, &inner) != UACPI_STATUS_OK ||
                inner == nullptr)
                return AE_AML_OPERAND_TYPE;
            ACPI_STATUS status = ToValue(machine, inner, scope, depth + 1, out);
            uacpi_object_unref(inner);
            return status;
        }
        case UACPI_OBJECT_UNINITIALIZED: // an element never set: a null element
            out = Value::Ref(0);
            return AE_OK;
        default:
            return AE_AML_OPERAND_TYPE;
        }
    }

    ACPI_STATUS NamedValue(Nodes &machine, uacpi_object *path, uacpi_namespace_node *scope,
                           int depth, Value &out) {
        uacpi_namespace_node *target = nullptr;
        if (uacpi_object_resolve_as_aml_namepath(path, scope, &target) != UACPI_STATUS_OK ||
            target == nullptr) {
            uacpi_data_view view{};
            uacpi_object_get_string(path, &view);
            out = Value::Str(std::string(view.const_text, strnlen(view.const_text, view.length)));
            return AE_OK;
        }
        switch (depth + 1 < kMaxDepth ? orbisk_uacpi_object_type(target) : -1) {
        case UACPI_OBJECT_INTEGER:
        case UACPI_OBJECT_STRING:
        case UACPI_OBJECT_BUFFER:
        case UACPI_OBJECT_PACKAGE:
        case UACPI_OBJECT_FIELD_UNIT:
        case UACPI_OBJECT_BUFFER_FIELD: {
            bool hasResult = false;
            ACPI_STATUS status = EvaluateNode(machine, target, {}, depth + 1, out, hasResult);
            if (status == AE_OK && !hasResult) out = Value::Ref(0);
            return status;
        }
        default: { // and packages that name each other, from kMaxDepth on
            int64_t index = IndexFor(machine, target);
            out = Value::Ref(index < 0 ? 0 : HandleOf(static_cast<uint32_t>(index)));
            return AE_OK;
        }
        }
    }

    std::vector<uacpi_namespace_node *> nodes_; // by the machine's node index
    NodeIndex indices_;
    size_t loadedTables_ = 0;
    std::map<uint32_t, uint32_t> pcnt_; // processor ID -> P_CNT port
    uint8_t dutyOffset_ = 0;
};

// uACPI from the start to an initialised namespace over this engine's
// sandbox, our address space handlers in before the load so that _REG runs.
uacpi_status Start(Engine &engine) {
    engine.Adopt();
    uacpi_context_set_log_level(UACPI_LOG_WARN);
    uacpi_context_set_loop_timeout(1);
    // No ACPI mode switch: there is no SMI to answer it.
    uacpi_status status = uacpi_initialize(UACPI_FLAG_NO_ACPI_MODE);
    if (status == UACPI_STATUS_OK) status = InstallSpaceHandlers();
    // Someone listens to Notify, as an operating system would (uACPI warns
    // of every notification nobody hears: dozens from _REG methods).
    if (status == UACPI_STATUS_OK)
        status = uacpi_install_notify_handler(
            uacpi_namespace_root(),
            [](uacpi_handle, uacpi_namespace_node *, uacpi_u64) { return UACPI_STATUS_OK; },
            nullptr);
    if (status == UACPI_STATUS_OK) status = uacpi_namespace_load();
    if (status == UACPI_STATUS_OK) status = uacpi_namespace_initialize();
    return status;
}

// The driver side, from the FADT: interrupt, addresses, timer width, and
// throttling for every legacy Processor with a processor block, as wide as
// the FADT says.
void ConnectDriver(Machine &machine, Engine &engine, std::map<uint32_t, uint32_t> throttled,
                   const FadtFacts &facts) {
    machine.versions = kVersions;
    machine.irq = facts.sciInterrupt;
    machine.psdStart = static_cast<uint32_t>(facts.pm1aEvent);
    machine.addStart = static_cast<uint32_t>(facts.pmTimer);
    machine.timerBits = facts.timer32 ? 32 : 24;
    for (const auto &entry : throttled)
        machine.SetThrottlingState(entry.first, 0, facts.dutyWidth);
    engine.ShowDutyIn(std::move(throttled), facts.dutyOffset);
}

} // namespace

} // namespace kovra::tables

namespace kovra {

using namespace tables;

std::unique_ptr<Machine> BuildTablesMachine(const std::vector<TableImage> &tables,
                                            std::vector<std::string> &notes, std::string &cause) {
    auto engine = std::make_unique<Engine>();
    FadtFacts facts;
    if (!LayOut(tables, engine->sandbox, facts, notes, cause)) return nullptr;

    auto machine = std::make_unique<Machine>();
    std::map<uint32_t, uint32_t> throttled;
    {
        std::lock_guard<std::recursive_mutex> guard(EngineLock());
        engine->sandbox.notes = &notes;
        uacpi_status status = Start(*engine);
        engine->sandbox.Settle();
        engine->sandbox.notes = nullptr;
        if (status != UACPI_STATUS_OK) {
            cause = std::string("the AML interpreter cannot load them: ") +
                    uacpi_status_to_string(status);
            engine->Retire();
            return nullptr;
        }
        engine->Mirror(NodesOf(*machine));
        throttled = engine->ThrottledProcessors(NodesOf(*machine));
    }
    // Outside the engine's lock: the machine's lock comes before it.
    ConnectDriver(*machine, *engine, std::move(throttled), facts);
    SetEvaluator(*machine, std::move(engine));
    return machine;
}

bool InstallTablesMachine(const std::vector<TableImage> &tables, std::vector<std::string> &notes,
                          std::string &cause) {
    std::unique_ptr<Machine> machine = BuildTablesMachine(tables, notes, cause);
    if (machine == nullptr) return false;
    Install(std::move(machine));
    return true;
}

} // namespace kovra
