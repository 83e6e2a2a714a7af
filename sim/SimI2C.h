// The two-wire bus behind TWCR/TWDR/TWSR, with the EEPROM and clock slaves.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Byte access to a simulated memory for the loader, scripts and the inspector.
class ISimDma {
public:
    virtual ~ISimDma() = default;
    virtual unsigned getSize() const = 0;
    // 0, or -1 when index >= size.
    virtual int setByte(unsigned index, unsigned char v) = 0;
    virtual int getByte(unsigned index, unsigned char* v) const = 0;
};

// Transfer states of a slave.
enum : unsigned char {
    SIM_I2C_IDLE = 0,
    SIM_I2C_STARTED = 1,
    SIM_I2C_RESTARTED = 2,    // repeated start after a data phase
    SIM_I2C_ADDRESSED = 3,    // next written byte is the word/register address
    SIM_I2C_HIGH_ADDRESS = 4, // EEPROM: high address byte received
    SIM_I2C_DATA = 5,
};

class SimI2CSlave {
public:
    explicit SimI2CSlave(unsigned char address) : address(address) {}
    SimI2CSlave(const SimI2CSlave&) = delete;
    SimI2CSlave& operator=(const SimI2CSlave&) = delete;
    virtual ~SimI2CSlave() = default;

    virtual void notifyAddressMatch() {}
    virtual void notifyStop() {}
    // 0 = acknowledged / delivered, non-zero = no answer.
    virtual int writeData(unsigned char b) = 0;
    virtual int readData(unsigned char ack, unsigned char* b) = 0;

    unsigned char address; // write form, bit 0 clear
    unsigned char state = SIM_I2C_IDLE;
    unsigned char direction = 0; // 1 = read transfer
};

// Not owning: the slaves live as long as the process.
class SimI2CBus {
public:
    void attachSlave(SimI2CSlave* slave);
    void detachAll();
    const std::vector<SimI2CSlave*>& slaves() const { return slaves_; }

    // 0 on success, -1 on failure (no slave, or not exactly one answered).
    int start();
    int writeSlaveAddress(unsigned char a);
    int writeData(unsigned char b);
    int readData(unsigned char ack, unsigned char* b);
    int stop();
    // The master lost its power: open transfers end without a stop condition.
    void abandon();

private:
    std::vector<SimI2CSlave*> slaves_;
};

class SimEEPROM : public SimI2CSlave, public ISimDma {
public:
    // Fresh memory reads 0xFF, as an erased chip does.
    SimEEPROM(unsigned char address, unsigned short size);

    int writeData(unsigned char b) override;
    int readData(unsigned char ack, unsigned char* b) override;

    unsigned getSize() const override { return size_; }
    int setByte(unsigned index, unsigned char v) override;
    int getByte(unsigned index, unsigned char* v) const override;

    // 0; -1 cannot create or write, or the name is not a regular file (the
    // reason goes to `reason` when given). The target is replaced whole or
    // not at all.
    int saveToFile(const char* path, std::string* reason = nullptr) const;
    // 0; -2 offset beyond the memory; -1 cannot open or not a regular file;
    // -3 file too short.
    // length 0 means up to the end of the memory.
    int loadFromFile(const char* path, unsigned offset, unsigned length);
    // 0; -2 offset beyond the memory.
    int loadFromMemory(const unsigned char* data, unsigned offset, unsigned length);

    unsigned short addressPointer() const { return pointer_; }
    const unsigned char* data() const { return memory_.get(); }

private:
    // Bytes that fit from offset on, 0 when offset is outside.
    unsigned clampLength(unsigned offset, unsigned length) const;

    unsigned short size_;
    unsigned short pointer_ = 0;
    std::unique_ptr<unsigned char[]> memory_;
};

// PCF8563-style clock: registers 2..8 hold the time in BCD and follow the
// simulation clock shifted by the offset the firmware set.
class SimRTC : public SimI2CSlave {
public:
    static constexpr unsigned char kInvalidTime = 0x80;

    explicit SimRTC(unsigned char address);

    void notifyAddressMatch() override;
    void notifyStop() override;
    int writeData(unsigned char b) override;
    int readData(unsigned char ack, unsigned char* b) override;

    // Loads the time registers from the simulation clock plus the offset.
    void refreshRegisters();
    // Takes the time in the registers over as the new offset.
    void updateTimeFromRegisters();
    // Sets the chip's time (seconds since 1970), as setting the chip by hand
    // would; it runs on from there.
    void setTime(double seconds);

    unsigned char reg(int i) const { return regs_[i & 0x0F]; }
    unsigned short registerPointer() const { return pointer_; }
    double offset() const { return offset_; }
    unsigned char invalidFlag() const { return invalid_; }

private:
    unsigned short pointer_ = 0;
    unsigned char regs_[16] = {};
    double offset_ = 0;
    unsigned char invalid_ = 0;
};

extern SimI2CBus sim_i2c_bus;
// 1 between a start condition and the next TWDR write (an address byte).
extern unsigned char sim_twi_bus_started;

// Device EEPROM (0xA0), second EEPROM (0xA4) and clock (0xA2).
extern std::unique_ptr<SimEEPROM> eep_int;
extern std::unique_ptr<SimEEPROM> eep_int2;
extern std::unique_ptr<SimRTC> sim_rtc;

// Creates the three devices and attaches them in that order, replacing any
// earlier set on the bus.
void sim_i2c_create_devices();
// A power-off: the bus is released and every slave idle, their contents kept.
void sim_i2c_bus_reset();
// Hooks TWCR and TWDR to the bus.
void sim_i2c_attach_registers();
