// AcpiEvaluateObject: read a data object or run a method (the built-in
// machine's StoredValues, or the machine's own evaluator), and lay the result
// out in the caller's area.
#include "platform/kovra/machine_impl.h"

#include <atomic>
#include <cstring>

namespace kovra {

ACPI_STATUS StoredValues::Evaluate(Nodes &nodes, uint32_t index, const std::vector<Value> &args,
                                   Value &out, bool &hasResult) {
    const Node &node = nodes[index];
    switch (node.type) {
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER:
    case ACPI_TYPE_PACKAGE:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_FIELD_UNIT:
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD:
        out = node.value;
        hasResult = true;
        return AE_OK;
    case ACPI_TYPE_METHOD: {
        if (!node.body) return AE_AML_NO_RETURN_VALUE;
        // The body runs under the machine lock, so method state needs no lock
        // of its own. Copy it first: a body may add objects and move the nodes.
        MethodBody body = node.body;
        MethodCall call;
        call.args = args;
        ACPI_STATUS status = body(call);
        if (status != AE_OK) return status;
        hasResult = call.hasResult;
        if (hasResult) out = std::move(call.result);
        return AE_OK;
    }
    default:
        return AE_TYPE; // devices, scopes, mutexes, events, regions, ...
    }
}

namespace {
std::atomic<void (*)()> beforeEvaluation{nullptr};
} // namespace

ACPI_STATUS EvaluateNode(Machine::Impl &m, uint32_t index, const std::vector<Value> &args,
                         Value &out, bool &hasResult) {
    if (void (*hook)() = beforeEvaluation.load()) hook();
    hasResult = false;
    return m.evaluator->Evaluate(m.nodes, index, args, out, hasResult);
}

// An argument in the caller's records, as a Value. Packages nest; a list
// deeper than this is taken for a loop.
static constexpr int kMaxArgDepth = 32;

static ACPI_STATUS ArgumentValue(const ACPI_OBJECT &object, int depth, Value &out) {
    if (depth > kMaxArgDepth) return AE_AML_OPERAND_VALUE;
    switch (object.Type) {
    case ACPI_TYPE_INTEGER:
        out = Value::Int(object.Integer.Value);
        return AE_OK;
    case ACPI_TYPE_STRING:
        if (object.String.Pointer == nullptr && object.String.Length != 0) return AE_BAD_PARAMETER;
        out = Value::Str(object.String.Length
                             ? std::string(object.String.Pointer, object.String.Length)
                             : std::string());
        return AE_OK;
    case ACPI_TYPE_BUFFER:
        if (object.Buffer.Pointer == nullptr && object.Buffer.Length != 0) return AE_BAD_PARAMETER;
        out = Value::Buf(std::vector<uint8_t>(object.Buffer.Pointer,
                                              object.Buffer.Pointer + object.Buffer.Length));
        return AE_OK;
    case ACPI_TYPE_PACKAGE: {
        if (object.Package.Elements == nullptr && object.Package.Count != 0)
            return AE_BAD_PARAMETER;
        std::vector<Value> elements(object.Package.Count);
        for (uint32_t i = 0; i < object.Package.Count; i++) {
            ACPI_STATUS status = ArgumentValue(object.Package.Elements[i], depth + 1, elements[i]);
            if (status != AE_OK) return status;
        }
        out = Value::Pkg(std::move(elements));
        return AE_OK;
    }
    case ACPI_TYPE_ANY:
        out = Value::Ref(static_cast<ACPI_HANDLE>(object.Integer.Value));
        return AE_OK;
    default:
        return AE_AML_OPERAND_TYPE;
    }
}

// Sizes of a result laid out: objects (16 bytes each) and the string and
// buffer bytes behind them.
static void Measure(const Value &value, size_t &objects, size_t &bytes) {
    objects++;
    if (value.type == ACPI_TYPE_STRING)
        bytes += value.string.size() + 1;
    else if (value.type == ACPI_TYPE_BUFFER)
        bytes += value.buffer.size();
    else if (value.type == ACPI_TYPE_PACKAGE)
        for (const Value &element : value.package)
            Measure(element, objects, bytes);
}

// Lays out a result in the caller's area:
//   [result object][top package's elements][nested arrays, breadth first][string and buffer bytes]
// so for Package(2){1, Package(1){"ab"}} slot 0 is the package, slots 1-2 its
// elements, slot 3 the inner element, and "ab\0" follows at byte 64.
class Layout {
  public:
    Layout(uint8_t *area, size_t objectCount) : area_(area), nextObject_(1) {
        nextByte_ = objectCount * sizeof(ACPI_OBJECT);
    }

    void Write(const Value &top) {
        struct Pending {
            const Value *value;
            size_t slot;
        };
        std::vector<Pending> queue{{&top, 0}};
        for (size_t at = 0; at < queue.size(); at++) {
            const Value &value = *queue[at].value;
            ACPI_OBJECT &object = Slot(queue[at].slot);
            std::memset(&object, 0, sizeof object);
            object.Type = value.type;
            switch (value.type) {
            case ACPI_TYPE_STRING:
                object.String.Length = static_cast<uint32_t>(value.string.size());
                object.String.Pointer =
                    reinterpret_cast<char *>(Bytes(value.string.data(), value.string.size(), 1));
                break;
            case ACPI_TYPE_BUFFER:
                object.Buffer.Length = static_cast<uint32_t>(value.buffer.size());
                object.Buffer.Pointer = Bytes(value.buffer.data(), value.buffer.size(), 0);
                break;
            case ACPI_TYPE_PACKAGE:
                object.Package.Count = static_cast<uint32_t>(value.package.size());
                object.Package.Elements = &Slot(nextObject_);
                for (const Value &element : value.package)
                    queue.push_back({&element, nextObject_++});
                break;
            case ACPI_TYPE_PROCESSOR:
                object.Processor.ProcId = value.procId;
                object.Processor.PblkAddress = value.pblkAddress;
                object.Processor.PblkLength = value.pblkLength;
                break;
            case ACPI_TYPE_ANY: // a reference: the handle in the integer
                object.Integer.Value = value.integer;
                break;
            default:
                object.Type = ACPI_TYPE_INTEGER;
                object.Integer.Value = value.integer;
                break;
            }
        }
    }

  private:
    ACPI_OBJECT &Slot(size_t index) { return reinterpret_cast<ACPI_OBJECT *>(area_)[index]; }
    uint8_t *Bytes(const void *data, size_t length, size_t terminator) {
        uint8_t *at = area_ + nextByte_;
        if (length) std::memcpy(at, data, length);
        if (terminator) at[length] = 0;
        nextByte_ += length + terminator;
        return at;
    }

    uint8_t *area_;
    size_t nextObject_;
    size_t nextByte_;
};

} // namespace kovra

void SetBeforeEvaluation(void (*hook)()) {
    kovra::beforeEvaluation = hook;
}

using namespace kovra;

ACPI_STATUS AcpiEvaluateObject(ACPI_HANDLE object, const char *pathname,
                               ACPI_OBJECT_LIST *parameters, ACPI_BUFFER *returnBuffer) {
    LockedMachine machine;
    Machine::Impl &m = Inside(*machine);
    int64_t index = IndexOf(m, object);
    if (index < 0) return AE_BAD_PARAMETER;
    if (pathname != nullptr && *pathname != '\0') {
        index = ResolveWithSearchRules(m, static_cast<uint32_t>(index), pathname);
        if (index < 0) return AE_NOT_FOUND;
    }
    if (index == 0) return AE_TYPE; // the root is a scope

    // Arguments.
    std::vector<Value> args;
    if (parameters != nullptr && parameters->Count != 0) {
        if (parameters->Pointer == nullptr) return AE_BAD_PARAMETER;
        if (parameters->Count > 7) return AE_LIMIT; // a method takes Arg0 to Arg6
        args.resize(parameters->Count);
        for (uint32_t i = 0; i < parameters->Count; i++) {
            ACPI_STATUS status = ArgumentValue(parameters->Pointer[i], 0, args[i]);
            if (status != AE_OK) return status;
        }
    }

    Value result;
    bool hasResult = false;
    ACPI_STATUS status = EvaluateNode(m, static_cast<uint32_t>(index), args, result, hasResult);
    if (status != AE_OK || returnBuffer == nullptr) return status;
    if (!hasResult) {
        returnBuffer->Length = 0;
        return AE_OK;
    }

    size_t objects = 0, bytes = 0;
    Measure(result, objects, bytes);
    size_t needed = objects * sizeof(ACPI_OBJECT) + bytes;
    if (needed > ACPI_UINT32_MAX) return AE_NO_MEMORY;
    if (returnBuffer->Pointer == nullptr || returnBuffer->Length < needed) {
        returnBuffer->Length = static_cast<uint32_t>(needed);
        return AE_BUFFER_OVERFLOW;
    }
    Layout(static_cast<uint8_t *>(returnBuffer->Pointer), objects).Write(result);
    returnBuffer->Length = static_cast<uint32_t>(needed);
    return AE_OK;
}
