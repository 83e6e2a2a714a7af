// Special function registers of the simulated microcontroller.
// Every register is a global object under its hardware name, so the firmware's
// register statements compile unchanged; peripheral models attach callbacks.
#pragma once

#include <cstdint>

template <typename T> class Sim_Sfr {
public:
    using Callback = void (*)(Sim_Sfr<T>*, void*);

    T value = 0;
    T previous = 0;
    uint8_t write_count = 0;
    Callback write_cb = nullptr;
    Callback read_cb = nullptr;
    void* write_user = nullptr;
    void* read_user = nullptr;

    Sim_Sfr() = default;
    Sim_Sfr(const Sim_Sfr&) = delete;
    virtual ~Sim_Sfr() = default;

    // Firmware assignment: store first, then tell the peripheral.
    Sim_Sfr& operator=(T v) {
        previous = value;
        value = v;
        ++write_count;
        if (write_cb)
            write_cb(this, write_user);
        return *this;
    }
    // `REG_A = REG_B` reads B and assigns A; never copies the object.
    Sim_Sfr& operator=(const Sim_Sfr& other) { return *this = other.read(); }

    // Firmware read: the peripheral may produce the value first.
    operator T() const { return read(); }
    T read() const {
        auto* self = const_cast<Sim_Sfr*>(this);
        if (read_cb)
            read_cb(self, read_user);
        return value;
    }

    Sim_Sfr& operator|=(T v) { return *this = T(read() | v); }
    Sim_Sfr& operator&=(T v) { return *this = T(read() & v); }
    Sim_Sfr& operator^=(T v) { return *this = T(read() ^ v); }

    // Host-side pin update: no callback, no write count.
    void hostSet(T v) {
        previous = value;
        value = v;
    }
    void hostSetBits(T mask, bool on) { hostSet(on ? T(value | mask) : T(value & T(~mask))); }

    void attachWrite(Callback cb, void* user = nullptr) {
        write_cb = cb;
        write_user = user;
    }
    void attachRead(Callback cb, void* user = nullptr) {
        read_cb = cb;
        read_user = user;
    }
};

template <typename T> class Sim_Sfr_Bit {
public:
    T mask = 0;
    Sim_Sfr<T>* reg = nullptr;

    Sim_Sfr_Bit() = default;
    Sim_Sfr_Bit(T m, Sim_Sfr<T>* r) : mask(m), reg(r) {}
    Sim_Sfr_Bit(const Sim_Sfr_Bit&) = delete;

    Sim_Sfr_Bit& operator=(int b) {
        if (!reg)
            return *this;
        reg->previous = reg->value;
        reg->value = b ? T(reg->value | mask) : T(reg->value & T(~mask));
        if (reg->write_cb)
            reg->write_cb(reg, reg->write_user);
        return *this;
    }
    Sim_Sfr_Bit& operator=(const Sim_Sfr_Bit& other) { return *this = int(other.test()); }

    // The watchdog and delay loops flip a line.
    void toggle() {
        if (!reg)
            return;
        reg->previous = reg->value;
        reg->value = T(reg->value ^ mask);
        if (reg->write_cb)
            reg->write_cb(reg, reg->write_user);
    }

    T test() const {
        if (!reg)
            return 0;
        return T(reg->read() & mask);
    }
    operator bool() const { return test() != 0; }
};

class Sim_Sfr8 : public Sim_Sfr<unsigned char> {
public:
    Sim_Sfr_Bit<unsigned char> Bit0{0x01, this}, Bit1{0x02, this}, Bit2{0x04, this},
        Bit3{0x08, this}, Bit4{0x10, this}, Bit5{0x20, this}, Bit6{0x40, this}, Bit7{0x80, this};

    Sim_Sfr8() = default;
    using Sim_Sfr<unsigned char>::operator=;
    Sim_Sfr8& operator=(const Sim_Sfr8& other) {
        Sim_Sfr<unsigned char>::operator=(other.read());
        return *this;
    }

    Sim_Sfr_Bit<unsigned char>& bit(int n);
};

class Sim_Sfr16 : public Sim_Sfr<unsigned short> {
public:
    // 8-bit accesses to the low byte (bridge duty of OCR3B/OCR3C) land here and
    // leave the 16-bit value alone.
    unsigned char low_byte = 0;

    Sim_Sfr16() = default;
    using Sim_Sfr<unsigned short>::operator=;
    Sim_Sfr16& operator=(const Sim_Sfr16& other) {
        Sim_Sfr<unsigned short>::operator=(other.read());
        return *this;
    }
};

// The 93 registers, in construction order.
// clang-format off
#define SIM_SFR_LIST(R8, R16) \
    R8(PINF) R8(PINE) R8(DDRE) R8(PORTE) R16(ADC) R8(ADCSR) R8(ADCSRA) R8(ADMUX) R8(ACSR)        \
    R8(UBRR0L) R8(UCSR0B) R8(UCSR0A) R8(UDR0) R8(SPCR) R8(SPSR) R8(SPDR) R8(PIND) R8(DDRD)       \
    R8(PORTD) R8(PINC) R8(DDRC) R8(PORTC) R8(PINB) R8(DDRB) R8(PORTB) R8(PINA) R8(DDRA)          \
    R8(PORTA) R8(EECR) R8(EEDR) R16(EEAR) R8(SFIOR) R8(WDTCR) R8(OCDR) R8(OCR2) R8(TCNT2)        \
    R8(TCCR2) R16(ICR1) R16(OCR1B) R16(OCR1A) R16(TCNT1) R8(TCCR1B) R8(TCCR1A) R8(ASSR)          \
    R8(OCR0) R8(TCNT0) R8(TCCR0) R8(MCUCSR) R8(MCUCR) R8(TIFR) R8(TIMSK) R8(EIFR) R8(EIMSK)      \
    R8(EICRB) R8(RAMPZ) R8(XDIV) R16(SP) R8(SREG) R8(DDRF) R8(PORTF) R8(PING) R8(DDRG)           \
    R8(PORTG) R8(SPMCSR) R8(EICRA) R8(XMCRB) R8(XMCRA) R8(OSCCAL) R8(TWBR) R8(TWSR) R8(TWAR)     \
    R8(TWDR) R8(TWCR) R16(OCR1C) R8(TCCR1C) R8(ETIFR) R8(ETIMSK) R16(ICR3) R16(OCR3C)            \
    R16(OCR3B) R16(OCR3A) R16(TCNT3) R8(TCCR3B) R8(TCCR3A) R8(TCCR3C) R8(UBRR0H) R8(UCSR0C)      \
    R8(UBRR1H) R8(UBRR1L) R8(UCSR1B) R8(UCSR1A) R8(UDR1) R8(UCSR1C)
// clang-format on

#define SIM_SFR_DECLARE8(name) extern Sim_Sfr8 name;
#define SIM_SFR_DECLARE16(name) extern Sim_Sfr16 name;
SIM_SFR_LIST(SIM_SFR_DECLARE8, SIM_SFR_DECLARE16)
#undef SIM_SFR_DECLARE8
#undef SIM_SFR_DECLARE16

// Name table for inspection (console, tests), in construction order.
struct SimSfrEntry {
    const char* name;
    Sim_Sfr8* reg8;   // null for a 16-bit register
    Sim_Sfr16* reg16; // null for an 8-bit register
};
extern const SimSfrEntry sim_sfr_table[];
extern const int sim_sfr_count;
const SimSfrEntry* sim_sfr_find(const char* name);
// A reset of the microcontroller: every register reads 0 again; the models'
// callbacks stay attached.
void sim_sfr_reset();

// The microcontroller's internal RAM (0x100..0x10FF) as the RAM test sees it.
// Cells can be given stuck bits to provoke the firmware's RAM error.
constexpr unsigned sim_ram_first = 0x100;
constexpr unsigned sim_ram_end = 0x1100;
unsigned char sim_ram_read(unsigned address);
void sim_ram_write(unsigned address, unsigned char value);
void sim_ram_set_stuck(unsigned address, unsigned char stuck_mask, unsigned char stuck_value);
void sim_ram_clear_faults();
