// The simulated hardware behind every address space AML can reach. Nothing
// reaches real hardware: each space is sparse, unwritten bytes read as 0 (as
// the reference interpreter's zero-filled regions do) and writes are kept for
// the session. With live sources, memory, I/O and the embedded controller
// read this computer's where AML has not written (live_sources.h).
#include "platform/kovra/tables/glue.h"
#include "platform/kovra/tables/live_sources.h"
#include "platform/kovra/tables/uacpi_owner.h"

#include <uacpi/opregion.h>
#include <uacpi/uacpi.h>

#include <algorithm>
#include <cstring>

namespace kovra::tables {

uint8_t SparseSpace::Get(uint64_t address) const {
    auto it = pages_.find(address / kPage);
    return it == pages_.end() ? 0 : it->second[address % kPage];
}

// Past kMaxPages written pages, writes to further pages are dropped: AML in
// a loop could otherwise fill the host's memory a page at a time.
void SparseSpace::Set(uint64_t address, uint8_t value) {
    auto it = pages_.find(address / kPage);
    if (it == pages_.end()) {
        if (value == 0 || pages_.size() >= kMaxPages) return; // reads as 0 already
        it = pages_.try_emplace(address / kPage).first;
        it->second.fill(0);
    }
    it->second[address % kPage] = value;
}

uint64_t SparseSpace::Read(uint64_t address, unsigned width) const {
    uint64_t value = 0;
    for (unsigned i = 0; i < width && i < 8; i++)
        value |= static_cast<uint64_t>(Get(address + i)) << (8 * i);
    return value;
}

void SparseSpace::Write(uint64_t address, unsigned width, uint64_t value) {
    for (unsigned i = 0; i < width && i < 8; i++)
        Set(address + i, static_cast<uint8_t>(value >> (8 * i)));
}

namespace {

uint64_t Masked(uint64_t value, unsigned width) {
    return width >= 8 ? value : value & ((1ull << (8 * width)) - 1);
}

uacpi_status AttachDetach(uacpi_region_op op, uacpi_handle data) {
    if (op == UACPI_REGION_OP_ATTACH) {
        auto *attach = static_cast<uacpi_region_attach_data *>(data);
        attach->out_region_context = attach->region_node;
    }
    return UACPI_STATUS_OK;
}

// SystemMemory, one access at a time: uACPI's own handler maps each whole
// region at its first use, and ECAM regions are 256 MB.
uacpi_status MemoryHandler(uacpi_region_op op, uacpi_handle data) {
    if (op == UACPI_REGION_OP_ATTACH || op == UACPI_REGION_OP_DETACH) return AttachDetach(op, data);
    auto *rw = static_cast<uacpi_region_rw_data *>(data);
    if (op == UACPI_REGION_OP_READ)
        rw->value =
            ReadThrough(Box(), LiveSpace::kMemory, Box().memory, rw->address, rw->byte_width);
    else if (op == UACPI_REGION_OP_WRITE)
        WriteThrough(Box(), LiveSpace::kMemory, Box().memory, rw->address, rw->byte_width,
                     Masked(rw->value, rw->byte_width));
    else
        return UACPI_STATUS_INVALID_ARGUMENT;
    return UACPI_STATUS_OK;
}

// Byte-addressed spaces other than memory, I/O and PCI (which go through the
// host's port and configuration functions).
uacpi_status PlainHandler(SparseSpace &space, uacpi_region_op op, uacpi_handle data,
                          LiveSpace live = LiveSpace::kNone) {
    if (op == UACPI_REGION_OP_ATTACH || op == UACPI_REGION_OP_DETACH) return AttachDetach(op, data);
    auto *rw = static_cast<uacpi_region_rw_data *>(data);
    if (op == UACPI_REGION_OP_READ)
        rw->value = ReadThrough(Box(), live, space, rw->offset, rw->byte_width);
    else if (op == UACPI_REGION_OP_WRITE)
        WriteThrough(Box(), live, space, rw->offset, rw->byte_width,
                     Masked(rw->value, rw->byte_width));
    else
        return UACPI_STATUS_INVALID_ARGUMENT;
    return UACPI_STATUS_OK;
}

uacpi_status EmbeddedControlHandler(uacpi_region_op op, uacpi_handle data) {
    return PlainHandler(Box().embeddedControl, op, data, LiveSpace::kEmbeddedControl);
}

uacpi_status CmosHandler(uacpi_region_op op, uacpi_handle data) {
    return PlainHandler(Box().cmos, op, data);
}

// PCI BAR targets: one space, by offset within the BAR.
uacpi_status BarTargetHandler(uacpi_region_op op, uacpi_handle data) {
    return PlainHandler(Box().barTarget, op, data);
}

uint64_t RegionKey(void *regionContext) {
    return reinterpret_cast<uintptr_t>(regionContext);
}

// A message exchange: a write keeps the bytes; a read gives the bytes last
// written for the same command (zeros if none).
void Exchange(int space, void *regionContext, uint64_t command, uacpi_data_view buffer,
              bool write) {
    if (buffer.bytes == nullptr || buffer.length == 0) return;
    auto key = std::make_tuple(space, RegionKey(regionContext), command);
    std::vector<uint8_t> &kept = Box().messages[key];
    if (write) {
        kept.assign(buffer.const_bytes, buffer.const_bytes + buffer.length);
    } else {
        std::memset(buffer.bytes, 0, buffer.length);
        // Nothing written yet: no bytes, and kept.data() may be null.
        if (!kept.empty())
            std::memcpy(buffer.bytes, kept.data(), std::min(kept.size(), buffer.length));
    }
}

// SMBus and GenericSerialBus: the buffer starts with a status byte and a
// length byte; a read answers "done" with what was last written.
uacpi_status SerialHandler(uacpi_region_op op, uacpi_handle data) {
    if (op == UACPI_REGION_OP_ATTACH || op == UACPI_REGION_OP_DETACH) return AttachDetach(op, data);
    auto *serial = static_cast<uacpi_region_serial_rw_data *>(data);
    if (op != UACPI_REGION_OP_SERIAL_READ && op != UACPI_REGION_OP_SERIAL_WRITE)
        return UACPI_STATUS_INVALID_ARGUMENT;
    Exchange(UACPI_ADDRESS_SPACE_GENERIC_SERIAL_BUS, serial->region_context, serial->command,
             serial->in_out_buffer, op == UACPI_REGION_OP_SERIAL_WRITE);
    return UACPI_STATUS_OK;
}

// IPMI, FixedHW and PRM take a message in and give one back in place: the
// answer is all zeros (a status of success), what was sent is kept.
uacpi_status CommandHandler(uacpi_region_op op, uacpi_handle data) {
    if (op == UACPI_REGION_OP_ATTACH || op == UACPI_REGION_OP_DETACH) return AttachDetach(op, data);
    if (op == UACPI_REGION_OP_IPMI_COMMAND || op == UACPI_REGION_OP_FFIXEDHW_COMMAND) {
        auto *command = static_cast<uacpi_region_ipmi_rw_data *>(data);
        Exchange(op, command->region_context, command->command, command->in_out_message, true);
        if (command->in_out_message.bytes != nullptr)
            std::memset(command->in_out_message.bytes, 0, command->in_out_message.length);
        return UACPI_STATUS_OK;
    }
    if (op == UACPI_REGION_OP_PRM_COMMAND) {
        auto *prm = static_cast<uacpi_region_prm_rw_data *>(data);
        Exchange(op, prm->region_context, 0, prm->in_out_message, true);
        if (prm->in_out_message.bytes != nullptr)
            std::memset(prm->in_out_message.bytes, 0, prm->in_out_message.length);
        return UACPI_STATUS_OK;
    }
    return UACPI_STATUS_INVALID_ARGUMENT;
}

// GPIO: pins per region; a pin never written reads low.
uacpi_status GpioHandler(uacpi_region_op op, uacpi_handle data) {
    if (op == UACPI_REGION_OP_ATTACH || op == UACPI_REGION_OP_DETACH) return AttachDetach(op, data);
    auto *gpio = static_cast<uacpi_region_gpio_rw_data *>(data);
    if (op != UACPI_REGION_OP_GPIO_READ && op != UACPI_REGION_OP_GPIO_WRITE)
        return UACPI_STATUS_INVALID_ARGUMENT;
    // One byte per pin, at region * 2^32 + pin.
    uint64_t base = (RegionKey(gpio->region_context) & 0xFFFFFFFFu) << 32;
    uint32_t pins = std::min<uint32_t>(gpio->num_pins, 64);
    if (op == UACPI_REGION_OP_GPIO_READ) {
        uint64_t value = 0;
        for (uint32_t i = 0; i < pins; i++)
            value |= static_cast<uint64_t>(Box().gpio.Get(base + gpio->pin_offset + i) & 1) << i;
        gpio->value = value;
    } else {
        for (uint32_t i = 0; i < pins; i++)
            Box().gpio.Set(base + gpio->pin_offset + i, static_cast<uint8_t>(gpio->value >> i & 1));
    }
    return UACPI_STATUS_OK;
}

// PCC: uACPI keeps the shared memory itself; a send needs nothing more.
uacpi_status PccHandler(uacpi_region_op op, uacpi_handle data) {
    if (op == UACPI_REGION_OP_ATTACH || op == UACPI_REGION_OP_DETACH) return AttachDetach(op, data);
    return op == UACPI_REGION_OP_PCC_SEND ? UACPI_STATUS_OK : UACPI_STATUS_INVALID_ARGUMENT;
}

} // namespace

uacpi_status InstallSpaceHandlers() {
    uacpi_namespace_node *root = uacpi_namespace_root();
    uacpi_status status =
        uacpi_uninstall_address_space_handler(root, UACPI_ADDRESS_SPACE_SYSTEM_MEMORY);
    if (status != UACPI_STATUS_OK && status != UACPI_STATUS_NOT_FOUND) return status;
    const struct {
        uacpi_address_space space;
        uacpi_region_handler handler;
    } handlers[] = {
        {UACPI_ADDRESS_SPACE_SYSTEM_MEMORY, MemoryHandler},
        {UACPI_ADDRESS_SPACE_EMBEDDED_CONTROLLER, EmbeddedControlHandler},
        {UACPI_ADDRESS_SPACE_SMBUS, SerialHandler},
        {UACPI_ADDRESS_SPACE_SYSTEM_CMOS, CmosHandler},
        {UACPI_ADDRESS_SPACE_PCI_BAR_TARGET, BarTargetHandler},
        {UACPI_ADDRESS_SPACE_IPMI, CommandHandler},
        {UACPI_ADDRESS_SPACE_GENERAL_PURPOSE_IO, GpioHandler},
        {UACPI_ADDRESS_SPACE_GENERIC_SERIAL_BUS, SerialHandler},
        {UACPI_ADDRESS_SPACE_PCC, PccHandler},
        {UACPI_ADDRESS_SPACE_PRM, CommandHandler},
        {UACPI_ADDRESS_SPACE_FFIXEDHW, CommandHandler},
    };
    for (const auto &entry : handlers) {
        status = orbisk_uacpi_install_handler(root, entry.space, entry.handler);
        if (status != UACPI_STATUS_OK) return status;
    }
    // As the reference interpreter: PCI configuration space is there from
    // the start, no _REG tells AML so.
    orbisk_uacpi_skip_initial_reg(UACPI_ADDRESS_SPACE_PCI_CONFIG);
    return UACPI_STATUS_OK;
}

} // namespace kovra::tables
