/*
 * Simulates the two-wire bus behind the firmware's TWCR, TWDR and TWSR registers. Register
 * callbacks turn the firmware's writes and reads into start, address, data and stop events. The
 * bus hands each event to every attached slave and reports success only when exactly one slave
 * answers. The slaves are two 32768-byte EEPROMs and a clock chip, and each moves its own state
 * through start, address match, data and stop. sim_i2c_create_devices builds and attaches the
 * slaves, sim_i2c_attach_registers hooks the callbacks, and sim_i2c_bus_reset drops any transfer
 * in progress when the power goes.
 */
#include "SimI2C.h"

#include "AtomicFile.h"
#include "RegularFile.h"
#include "SimClock.h"
#include "ioavr.h"
#include "sim_hooks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

SimI2CBus sim_i2c_bus;
// Set by a start so that the next TWDR write is taken as a slave address rather than data.
unsigned char sim_twi_bus_started = 0;
// These own the slaves; the bus keeps only raw pointers to them.
std::unique_ptr<SimEEPROM> eep_int;
std::unique_ptr<SimEEPROM> eep_int2;
std::unique_ptr<SimRTC> sim_rtc;

namespace {

// unique_ptr never calls its deleter on null, so fclose only ever gets an open file.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

unsigned char ToBcd(int v) {
    // Two decimal digits, one per nibble: 59 gives 0x59. Only 0..99 fit.
    return (unsigned char)(((v / 10) << 4) | (v % 10));
}

// -1 for a nibble above 9.
int FromBcd(unsigned char b) {
    int hi = b >> 4, lo = b & 0x0F;
    // 0x59 gives 59; 0x5A gives -1.
    return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

bool IsLeapYear(int year) {
    // 2024 and 2000 are leap years; 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12, since it indexes the table directly.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

double NowSeconds() {
    // sim_timestamp is in microseconds; 2500000 becomes 2.5 s.
    return (double)sim_timestamp() / 1e6;
}

void SetStatus(unsigned char status) {
    TWSR.hostSet(status);
}

void TWCR_written_cb(Sim_Sfr<unsigned char>* reg, void*) {
    unsigned char written = reg->value;
    // Both 0x24 bits together request a start. Clearing 0x20 makes the request one-shot, and
    // setting 0x80 ends the firmware's wait. When 0x34 is written, the start runs before the stop
    // below.
    if ((written & 0x24) == 0x24) {
        SetStatus(sim_i2c_bus.start() == 0 ? 0x08 : 0x00);
        // TWINT is never cleared, so the firmware's wait loops end at once.
        reg->value = (unsigned char)((reg->value | 0x80) & ~0x20);
        sim_twi_bus_started = 1;
    }
    // Both 0x14 bits together request a stop; 0x10 is cleared once it is done.
    if ((written & 0x14) == 0x14) {
        reg->value = (unsigned char)(reg->value & ~0x10);
        sim_i2c_bus.stop();
    }
}

void TWDR_written_cb(Sim_Sfr<unsigned char>* reg, void*) {
    unsigned char b = reg->value;
    // The first byte after a start is the address. Its low bit picks the read or write status. The
    // flag is cleared even when no slave matches, so the bytes that follow count as data.
    if (sim_twi_bus_started) {
        if (sim_i2c_bus.writeSlaveAddress(b) == 0)
            SetStatus((b & 1) ? 0x40 : 0x18);
        else
            SetStatus(0x00);
        sim_twi_bus_started = 0;
    } else {
        SetStatus(sim_i2c_bus.writeData(b) == 0 ? 0x28 : 0x00);
    }
}

// The byte is clocked in at the moment the firmware reads TWDR.
void TWDR_read_cb(Sim_Sfr<unsigned char>* reg, void*) {
    // The acknowledge choice is taken from TWCR bit 0x40 at the moment of the read. On failure the
    // register reads 0 and the status is 0x00.
    unsigned char ack = (TWCR.value & 0x40) ? 1 : 0;
    unsigned char byte = 0;
    if (sim_i2c_bus.readData(ack, &byte) == 0)
        SetStatus(ack ? 0x50 : 0x58);
    else
        SetStatus(0x00);
    reg->hostSet(byte);
}

} // namespace

// ---- bus -------------------------------------------------------------------

void SimI2CBus::attachSlave(SimI2CSlave* slave) {
    slaves_.push_back(slave);
}

void SimI2CBus::detachAll() {
    slaves_.clear();
}

int SimI2CBus::start() {
    if (slaves_.empty())
        return -1;
    // Every slave sees the start. A slave already in its data phase marks it as repeated, so it
    // can skip the word address.
    for (SimI2CSlave* s : slaves_)
        s->state = s->state == SIM_I2C_DATA ? SIM_I2C_RESTARTED : SIM_I2C_STARTED;
    return 0;
}

int SimI2CBus::writeSlaveAddress(unsigned char a) {
    if (slaves_.empty())
        return -1;
    int matched = 0;
    for (SimI2CSlave* s : slaves_) {
        // The low bit is the direction: 0xA1 addresses the 0xA0 slave for reading.
        if (s->address != (a & 0xFE))
            continue;
        // Only a fresh start expects a word address; a repeated start goes
        // straight to the data phase.
        s->state = s->state == SIM_I2C_STARTED ? SIM_I2C_ADDRESSED : SIM_I2C_DATA;
        s->direction = a & 1;
        s->notifyAddressMatch();
        matched++;
    }
    // Two slaves on one address both change state, yet the address still fails.
    return matched == 1 ? 0 : -1;
}

int SimI2CBus::writeData(unsigned char b) {
    int answered = 0;
    for (SimI2CSlave* s : slaves_)
        answered += s->writeData(b) == 0;
    return answered == 1 ? 0 : -1;
}

int SimI2CBus::readData(unsigned char ack, unsigned char* b) {
    int answered = 0;
    for (SimI2CSlave* s : slaves_)
        answered += s->readData(ack, b) == 0;
    return answered == 1 ? 0 : -1;
}

int SimI2CBus::stop() {
    for (SimI2CSlave* s : slaves_) {
        // Each slave gets notifyStop before its state is reset, so the clock still sees whether a
        // write reached its data phase.
        s->notifyStop();
        s->state = SIM_I2C_IDLE;
    }
    return 0;
}

void SimI2CBus::abandon() {
    // Unlike stop, nothing is notified, so a clock write cut short by power loss never sets the
    // time.
    for (SimI2CSlave* s : slaves_) {
        s->state = SIM_I2C_IDLE;
        s->direction = 0;
    }
}

// ---- EEPROM ----------------------------------------------------------------

SimEEPROM::SimEEPROM(unsigned char address, unsigned short size)
    : SimI2CSlave(address), size_(size), memory_(new unsigned char[size]) {
    // Every byte reads 0xFF until something is loaded or written.
    std::memset(memory_.get(), 0xFF, size);
}

int SimEEPROM::writeData(unsigned char b) {
    switch (state) {
    case SIM_I2C_ADDRESSED:
        // The high byte is masked to the size, which must be a power of two: with 32768, 0x95
        // becomes 0x1500.
        pointer_ = (unsigned short)((b << 8) & (size_ - 1));
        state = SIM_I2C_HIGH_ADDRESS;
        return 0;
    case SIM_I2C_HIGH_ADDRESS:
        // The low byte leaves the masked pointer below size_.
        pointer_ = (unsigned short)(pointer_ + b);
        state = SIM_I2C_DATA;
        return 0;
    case SIM_I2C_DATA:
        if (direction) {
            sim_log("SimEEPROM::writeData: EEPROM is in read mode!\n");
            return -1;
        }
        // Only reachable by incrementing past the end: a write at 0x7FFF moves the pointer to
        // 0x8000, and the next byte wraps to 0 with a log line.
        if (pointer_ >= size_) {
            sim_log("SimEEPROM::writeData: Address %d out of bounds!\n", pointer_);
            pointer_ = (unsigned short)(pointer_ % size_);
        }
        memory_[pointer_] = b;
        pointer_++;
        return 0;
    default:
        return -1;
    }
}

// The acknowledge bit is ignored; the pointer advances on every read.
int SimEEPROM::readData(unsigned char, unsigned char* b) {
    if (state != SIM_I2C_DATA)
        return -1;
    if (!direction) {
        sim_log("SimEEPROM::readData: EEPROM is in write mode!\n");
        return -1;
    }
    if (pointer_ >= size_) {
        sim_log("SimEEPROM::readData: Address %d out of bounds!\n", pointer_);
        pointer_ = (unsigned short)(pointer_ % size_);
    }
    *b = memory_[pointer_];
    pointer_++;
    return 0;
}

// Host access that is bounds-checked and leaves bus state alone.
int SimEEPROM::setByte(unsigned index, unsigned char v) {
    if (index >= size_)
        return -1;
    memory_[index] = v;
    return 0;
}

int SimEEPROM::getByte(unsigned index, unsigned char* v) const {
    if (index >= size_)
        return -1;
    *v = memory_[index];
    return 0;
}

unsigned SimEEPROM::clampLength(unsigned offset, unsigned length) const {
    // 0 means up to the end. The sum is widened so it cannot wrap. offset 32000 and length 1000
    // give 768. Callers ensure offset < size_.
    unsigned long long n = length ? length : size_;
    if (offset + n > size_)
        n = size_ - offset;
    return (unsigned)n;
}

int SimEEPROM::saveToFile(const char* path, std::string* reason) const {
    // Only a regular file is replaced, whole or not at all; a memory image is
    // on the disk before it takes the name.
    std::string error;
    if (!path ||
        !orn::writeFileAtomically(path, memory_.get(), size_, error, orn::FileSync::Durable)) {
        if (reason)
            *reason = path ? error : "no file name";
        return -1;
    }
    return 0;
}

// Returns -2 for an offset outside the memory, -1 when the file cannot be opened, and -3 for a
// short file.
int SimEEPROM::loadFromFile(const char* path, unsigned offset, unsigned length) {
    if (offset >= size_)
        return -2;
    std::string error;
    const int fd = path ? orn::openRegularFile(path, error) : -1;
    FilePtr f(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
    if (!f) {
        // Only when fdopen failed; otherwise the FILE owns the descriptor.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    unsigned n = clampLength(offset, length);
    // Read aside first: a short file leaves the memory as it was.
    std::unique_ptr<unsigned char[]> buf(new unsigned char[n]);
    if (std::fread(buf.get(), 1, n, f.get()) < n)
        return -3;
    std::memcpy(memory_.get() + offset, buf.get(), n);
    return 0;
}

int SimEEPROM::loadFromMemory(const unsigned char* data, unsigned offset, unsigned length) {
    if (offset >= size_)
        return -2;
    // data must hold at least the clamped length.
    std::memcpy(memory_.get() + offset, data, clampLength(offset, length));
    return 0;
}

// ---- clock -----------------------------------------------------------------

SimRTC::SimRTC(unsigned char address) : SimI2CSlave(address) {}

void SimRTC::notifyAddressMatch() {
    refreshRegisters();
}

void SimRTC::notifyStop() {
    // Only a write that reached the data phase sets the clock; a pointer-only
    // write takes over the registers refreshed at its address match.
    if (state == SIM_I2C_DATA && direction == 0)
        updateTimeFromRegisters();
}

int SimRTC::writeData(unsigned char b) {
    switch (state) {
    case SIM_I2C_ADDRESSED:
        // Registers are indexed 0..15 and wrap: after 15 comes 0.
        pointer_ = b & 0x0F;
        state = SIM_I2C_DATA;
        return 0;
    case SIM_I2C_DATA:
        if (direction) {
            sim_log("SimRTC::writeData: RTC is in read mode!\n");
            return -1;
        }
        regs_[pointer_] = b;
        pointer_ = (unsigned short)((pointer_ + 1) & 0x0F);
        return 0;
    default:
        return -1;
    }
}

int SimRTC::readData(unsigned char, unsigned char* b) {
    if (state != SIM_I2C_DATA || !direction)
        return -1;
    *b = regs_[pointer_];
    pointer_ = (unsigned short)((pointer_ + 1) & 0x0F);
    return 0;
}

void SimRTC::refreshRegisters() {
    // Simulated time plus the offset set by the firmware, in whole seconds. A pending invalid flag
    // is ORed into the seconds register.
    time_t t = (time_t)std::floor(NowSeconds() + offset_);
    struct tm lt;
    if (!localtime_r(&t, &lt))
        return;
    regs_[2] = (unsigned char)(ToBcd(lt.tm_sec) | invalid_);
    regs_[3] = ToBcd(lt.tm_min);
    regs_[4] = ToBcd(lt.tm_hour);
    regs_[5] = ToBcd(lt.tm_mday);
    // Bit 0x80 marks a year before 2000: 1999 gives month register 0x80|month and year register
    // 0x99.
    regs_[7] = (unsigned char)(ToBcd(lt.tm_mon + 1) | (lt.tm_year < 100 ? 0x80 : 0));
    regs_[8] = ToBcd(lt.tm_year % 100);
}

void SimRTC::updateTimeFromRegisters() {
    int second = FromBcd(regs_[2] & 0x7F); // without the invalid-time flag
    int minute = FromBcd(regs_[3]);
    int hour = FromBcd(regs_[4]);
    int day = FromBcd(regs_[5]);
    int month = FromBcd(regs_[7] & 0x7F);
    int year = FromBcd(regs_[8]);
    bool valid = second >= 0 && second <= 59 && minute >= 0 && minute <= 59 && hour >= 0 &&
                 hour <= 23 && month >= 1 && month <= 12 && year >= 0;
    if (valid) {
        // The day is checked only once the century is known, so that February 29 follows leap
        // years.
        year += (regs_[7] & 0x80) ? 1900 : 2000;
        valid = day >= 1 && day <= DaysInMonth(year, month);
    }
    time_t t = (time_t)-1;
    if (valid) {
        struct tm lt = {};
        lt.tm_sec = second;
        lt.tm_min = minute;
        lt.tm_hour = hour;
        lt.tm_mday = day;
        lt.tm_mon = month - 1;
        lt.tm_year = year - 1900;
        lt.tm_isdst = -1;
        // tm_isdst -1 lets mktime decide daylight saving for that local time.
        t = std::mktime(&lt);
    }
    // Bad registers keep the old offset and set the flag that the next refresh shows in the
    // seconds register.
    if (t == (time_t)-1) {
        invalid_ = kInvalidTime;
        return;
    }
    invalid_ = 0;
    double now = NowSeconds();
    // Later refreshes add this offset to simulated time, so the clock runs on from the time
    // written.
    offset_ = (double)t - now;
    // Wide enough for clock chips set past 2038.
    sim_log("t   : %lld\n", (long long)t);
    sim_log("time: %lld\n", (long long)now);
    sim_log("diff: %lld\n", (long long)offset_);
}

// seconds is on mktime's scale; the invalid flag is cleared as it would be by a valid write.
void SimRTC::setTime(double seconds) {
    invalid_ = 0;
    offset_ = seconds - NowSeconds();
}

// ---- start-up --------------------------------------------------------------

void sim_i2c_create_devices() {
    // Detaching first keeps the bus from holding pointers to slaves that the replacements below
    // destroy.
    sim_i2c_bus.detachAll();
    eep_int = std::make_unique<SimEEPROM>(0xA0, 32768);
    eep_int2 = std::make_unique<SimEEPROM>(0xA4, 32768);
    sim_rtc = std::make_unique<SimRTC>(0xA2);
    sim_i2c_bus.attachSlave(eep_int.get());
    sim_i2c_bus.attachSlave(eep_int2.get());
    sim_i2c_bus.attachSlave(sim_rtc.get());
}

void sim_i2c_bus_reset() {
    // A start cut short by power loss then no longer turns the next byte into an address.
    sim_i2c_bus.abandon();
    sim_twi_bus_started = 0;
}

void sim_i2c_attach_registers() {
    TWCR.attachWrite(TWCR_written_cb);
    TWDR.attachWrite(TWDR_written_cb);
    TWDR.attachRead(TWDR_read_cb);
}
