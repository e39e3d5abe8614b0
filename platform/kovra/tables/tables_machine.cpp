// The tables machine: uACPI loads the tables over the sandbox, the machine's
// nodes mirror its namespace (namespace_mirror.cpp), and every evaluation
// runs live in uACPI, its values converted both ways here.
#include "platform/kovra/machine_impl.h"
#include "platform/kovra/tables/glue.h"
#include "platform/kovra/tables/kovra_tables.h"
#include "platform/kovra/tables/layout.h"
#include "platform/kovra/tables/live_sources.h"
#include "platform/kovra/tables/load_checks.h"
#include "platform/kovra/tables/namespace_mirror.h"
#include "platform/kovra/tables/status.h"
#include "platform/kovra/tables/uacpi_owner.h"

#include <uacpi/context.h>
#include <uacpi/kernel_api.h>
#include <uacpi/notify.h>
#include <uacpi/uacpi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovra::tables {

namespace {

// Versions the driver reports, as the built-in machine's.
constexpr Versions kVersions{1, 21, 1, 17, 1, 19};
// Nesting a result or an argument may have; deeper is taken for a loop.
constexpr int kMaxDepth = 32;

// Per thread: the inspector's worker reads its own evaluation's line.
std::string &LastError() {
    static thread_local std::string line;
    return line;
}

// The uACPI engine: the tables loaded over its sandbox, the machine's nodes
// mirroring uACPI's namespace, and every evaluation run live in uACPI.
class Engine final : public Evaluator {
  public:
    Engine() = default;
    ~Engine() override { Uacpi().Retire(sandbox); }

    Sandbox sandbox;

    // The loaded namespace into the machine's nodes, each node checked as it
    // is mirrored: one walk for both.
    void Mirror(Nodes &machine) {
        mirror_.Update(machine,
                       [this](uacpi_namespace_node *node) { CheckLoadedNode(sandbox, node); });
    }
    // What settling the load's work loaded besides.
    void MirrorLoaded(Nodes &machine) { mirror_.Refresh(machine); }

    const char *LastErrorLine() const override { return LastError().c_str(); }

    void StartEnded() override {
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        if (Uacpi().Owns(sandbox)) EndOfStart(sandbox);
    }

    ACPI_STATUS Evaluate(Nodes &machine, uint32_t index, const std::vector<Value> &args, Value &out,
                         bool &hasResult) override {
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        if (!Uacpi().Owns(sandbox)) return AE_NOT_EXIST; // a newer tables machine replaced us
        uacpi_namespace_node *node = mirror_.NodeAt(index);
        if (index == 0 || node == nullptr) return AE_BAD_PARAMETER;
        sandbox.firstError.clear();
        // A data object is read where it stands: no AML runs, so there is
        // nothing to bound, to mirror again or to settle afterwards.
        bool runs = !HoldsData(node);
        // One call on the budget, conversions and field reads included.
        if (runs) uacpi_kernel_aml_begin(node);
        sandbox.evaluating = node;
        ACPI_STATUS status = EvaluateNode(machine, node, args, 0, out, hasResult);
        if (runs) uacpi_kernel_aml_end(UACPI_STATUS_OK);
        if (status == AE_OK)
            LastError().clear();
        else
            LastError() = sandbox.firstError;
        if (runs) {
            mirror_.AfterEvaluation(machine, index);
            sandbox.Settle();
        }
        sandbox.evaluating = nullptr;
        return status;
    }

    ACPI_STATUS Origin(Nodes &, uint32_t index, KOVRA_OBJECT_ORIGIN &out) override {
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        if (!Uacpi().Owns(sandbox)) return AE_NOT_EXIST;
        uacpi_namespace_node *node = mirror_.NodeAt(index);
        if (node == nullptr) return AE_BAD_PARAMETER;
        out = KOVRA_OBJECT_ORIGIN{};
        int args = orbisk_uacpi_method_args(node);
        out.IsMethod = args >= 0 ? 1 : 0;
        out.ArgCount = args > 0 ? static_cast<uint32_t>(args) : 0;
        const uacpi_u8 *definition = orbisk_uacpi_definition(node);
        orbisk_table_place place;
        if (definition == nullptr ||
            !orbisk_uacpi_table_holding(definition, PhysicalOf(definition), &place)) {
            out.Kind = IsPredefined(node) ? KOVRA_ORIGIN_INTERPRETER : KOVRA_ORIGIN_RUN_TIME;
            return AE_OK;
        }
        bool atStart = place.installed < loadedAtStart_.size() && loadedAtStart_[place.installed];
        out.Kind = atStart ? KOVRA_ORIGIN_TABLE : KOVRA_ORIGIN_LOADED;
        std::memcpy(out.Signature, place.signature, 4);
        size_t idLength = 8;
        while (idLength > 0 && (place.oem_table_id[idLength - 1] == ' ' ||
                                place.oem_table_id[idLength - 1] == '\0'))
            --idLength;
        std::string id = Printable(std::string_view(place.oem_table_id, idLength));
        std::memcpy(out.OemTableId, id.data(), std::min<size_t>(id.size(), 8));
        out.TableNumber = place.number;
        out.TableCount = place.of;
        out.AmlOffset = place.offset;
        if (out.IsMethod) out.AmlLength = MethodLength(definition, place.length - place.offset);
        return AE_OK;
    }

    // Which tables were loaded when the machine was built: any other one
    // that defines an object AML loaded later.
    void NoteStartTables() {
        loadedAtStart_.assign(orbisk_uacpi_installed_tables(), 0);
        orbisk_uacpi_loaded_list(loadedAtStart_.data(), loadedAtStart_.size());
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
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        pcnt_ = std::move(ports);
        dutyOffset_ = dutyOffset;
    }

    // The real PM timer when it is live; the sandbox never changes it.
    bool LiveTimer(uint64_t &total) override {
        return sandbox.live != nullptr && sandbox.live->TimerTotal(total);
    }

    // A register write from the driver side, as AML will read it.
    void DutyChanged(uint32_t procId, uint32_t duty) override {
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        auto it = pcnt_.find(procId);
        if (it == pcnt_.end()) return;
        uint64_t value = duty == 0 ? 0 : (1u << 4) | (static_cast<uint64_t>(duty) << dutyOffset_);
        sandbox.io.Write(it->second & 0xFFFF, 4, value);
    }

  private:
    // Plain data: not a package, whose names may lead to fields that are read.
    static bool HoldsData(uacpi_namespace_node *node) {
        switch (orbisk_uacpi_object_type(node)) {
        case UACPI_OBJECT_INTEGER:
        case UACPI_OBJECT_STRING:
        case UACPI_OBJECT_BUFFER:
        case UACPI_OBJECT_PROCESSOR:
            return true;
        default:
            return false;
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
            // \_OSI takes one String; anything else, none included, is the
            // reference interpreter's AE_TYPE, answered here without a log
            // line (uACPI's own _OSI takes a missing one for uninitialised).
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
            // Read where it stands, as no AML runs meanwhile: uacpi_eval would
            // make a deep copy of it first.
            scope = uacpi_namespace_node_parent(node);
            result = orbisk_uacpi_node_object(node);
            if (result != nullptr)
                uacpi_object_ref(result);
            else
                status = UACPI_STATUS_INVALID_ARGUMENT;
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
            uacpi_namespace_node *target = index <= 0 ? nullptr : mirror_.NodeAt(index);
            if (target == nullptr) return AE_BAD_PARAMETER;
            out = orbisk_uacpi_reference_to(target);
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
            out = Value::Str(StringText(object));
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
            out = Value::Str(StringText(path));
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
            int64_t index = mirror_.IndexFor(machine, target);
            out = Value::Ref(index < 0 ? 0 : HandleOf(static_cast<uint32_t>(index)));
            return AE_OK;
        }
        }
    }

    // A Method term's bytes (its opcode and what its package length counts),
    // read where the table holds it; 0 for another term (an Alias of a method).
    static uint32_t MethodLength(const uacpi_u8 *term, uint32_t room) {
        constexpr uint8_t kMethodOp = 0x14;
        if (room < 2 || term[0] != kMethodOp) return 0;
        uint32_t follow = term[1] >> 6;
        if (room < 2 + follow) return 0;
        uint32_t length = follow == 0 ? term[1] & 0x3F : term[1] & 0x0F;
        for (uint32_t i = 0; i < follow; i++)
            length |= static_cast<uint32_t>(term[2 + i]) << (4 + 8 * i);
        return length < room ? 1 + length : 0;
    }

    // The physical address of a byte of the firmware image, 0 for any other.
    uint64_t PhysicalOf(const uacpi_u8 *byte) const {
        const uint8_t *image = sandbox.image.data();
        if (byte < image || byte >= image + sandbox.image.size()) return 0;
        return sandbox.imageBase + static_cast<uint64_t>(byte - image);
    }

    static bool IsPredefined(uacpi_namespace_node *node) {
        for (int which = UACPI_PREDEFINED_NAMESPACE_ROOT; which <= UACPI_PREDEFINED_NAMESPACE_MAX;
             which++)
            if (node ==
                uacpi_namespace_get_predefined(static_cast<uacpi_predefined_namespace>(which)))
                return true;
        return false;
    }

    NamespaceMirror mirror_;
    std::vector<uacpi_u8> loadedAtStart_; // by installed index
    std::map<uint32_t, uint32_t> pcnt_;   // processor ID -> P_CNT port
    uint8_t dutyOffset_ = 0;
};

// The objects each table's load defines: the nodes the namespace gained
// while it loaded. uACPI loads the DSDT, then each SSDT and PSDT in the
// firmware's order, and traces "load of" with the table's header before each.
class LoadCounter {
  public:
    explicit LoadCounter(const std::vector<TableImage> &tables) : counts_(tables.size(), -1) {
        auto is = [](const TableImage &table, const char *signature) {
            return std::memcmp(table.signature, signature, 4) == 0;
        };
        for (size_t i = 0; i < tables.size() && order_.empty(); i++)
            if (is(tables[i], "DSDT")) order_.push_back({i, LoadLine(tables[i])});
        for (size_t i = 0; i < tables.size(); i++)
            if (is(tables[i], "SSDT") || is(tables[i], "PSDT"))
                order_.push_back({i, LoadLine(tables[i])});
    }

    void Traced(const char *text) {
        std::string line(text);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.rfind("load of ", 0) != 0) return;
        Close();
        // A table uACPI did not take is passed over.
        for (size_t k = next_; k < order_.size(); k++)
            if (order_[k].second == line) {
                current_ = static_cast<int64_t>(order_[k].first);
                next_ = k + 1;
                before_ = CountNodes();
                return;
            }
    }
    std::vector<int> Finish() {
        Close();
        return counts_;
    }

  private:
    // What uACPI traces for the table: its header's fields up to a NUL.
    static std::string LoadLine(const TableImage &table) {
        auto field = [&](size_t at, size_t length) {
            std::string text(reinterpret_cast<const char *>(table.bytes.data()) + at, length);
            return text.substr(0, text.find('\0'));
        };
        return "load of '" + field(0, 4) + "' (OEM ID '" + field(10, 6) + "' OEM Table ID '" +
               field(16, 8) + "')";
    }
    void Close() {
        if (current_ >= 0) counts_[current_] = static_cast<int>(CountNodes() - before_);
        current_ = -1;
    }

    std::vector<std::pair<size_t, std::string>> order_; // table index, its load line
    std::vector<int> counts_;
    size_t next_ = 0;
    int64_t current_ = -1;
    size_t before_ = 0;
};

// uACPI from the start to an initialised namespace over this engine's
// sandbox, our address space handlers in before the load so that _REG runs.
uacpi_status Start(Engine &engine, LoadCounter *counter) {
    Uacpi().Adopt(engine.sandbox);
    uacpi_context_set_log_level(UACPI_LOG_WARN);
    // The budget of a call (budget.cpp, at most 1 s) ends a loop first: a
    // loop timeout of uACPI's own would not count as the call's overrun.
    uacpi_context_set_loop_timeout(2);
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
    if (status == UACPI_STATUS_OK) {
        if (counter != nullptr) {
            engine.sandbox.traced = [counter](const char *text) { counter->Traced(text); };
            uacpi_context_set_log_level(UACPI_LOG_TRACE);
        }
        status = uacpi_namespace_load();
        uacpi_context_set_log_level(UACPI_LOG_WARN);
        engine.sandbox.traced = nullptr;
    }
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
                                            std::vector<std::string> &notes, std::string &cause,
                                            std::shared_ptr<LiveSources> live,
                                            std::vector<int> *definedObjects) {
    auto engine = std::make_unique<Engine>();
    engine->sandbox.live = std::move(live);
    FadtFacts facts;
    if (!LayOut(tables, engine->sandbox, facts, notes, cause)) return nullptr;

    auto machine = std::make_unique<Machine>();
    std::map<uint32_t, uint32_t> throttled;
    {
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        engine->sandbox.notes = &notes;
        std::optional<LoadCounter> counter;
        if (definedObjects != nullptr) counter.emplace(tables);
        uacpi_status status = Start(*engine, counter ? &*counter : nullptr);
        if (counter) *definedObjects = counter->Finish();
        if (status == UACPI_STATUS_OK) engine->Mirror(NodesOf(*machine));
        engine->sandbox.Settle();
        engine->sandbox.notes = nullptr;
        if (status != UACPI_STATUS_OK) {
            cause = std::string("the AML interpreter cannot load them: ") +
                    uacpi_status_to_string(status);
            Uacpi().Retire(engine->sandbox);
            return nullptr;
        }
        engine->MirrorLoaded(NodesOf(*machine));
        engine->NoteStartTables();
        throttled = engine->ThrottledProcessors(NodesOf(*machine));
    }
    // Outside the engine's lock: the machine's lock comes before it.
    ConnectDriver(*machine, *engine, std::move(throttled), facts);
    SetEvaluator(*machine, std::move(engine));
    return machine;
}

bool InstallTablesMachine(const std::vector<TableImage> &tables, std::vector<std::string> &notes,
                          std::string &cause, std::shared_ptr<LiveSources> live,
                          std::vector<int> *definedObjects) {
    std::unique_ptr<Machine> machine =
        BuildTablesMachine(tables, notes, cause, std::move(live), definedObjects);
    if (machine == nullptr) return false;
    Install(std::move(machine));
    return true;
}

} // namespace kovra
