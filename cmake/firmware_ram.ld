/* The firmware's writable data in two sections of its own, so that a power
   cycle can put all of it back to its reset state at once (sim/SimFirmwareRam).
   Read-only data after relocation (.data.rel.ro*) is matched earlier by the
   default script and stays where it is. */
SECTIONS
{
    k730_fw_data : {
        k730_fw_data_start = .;
        *libfirmware.a:*(.data .data.*)
        k730_fw_data_end = .;
    }
}
INSERT BEFORE .data;

SECTIONS
{
    k730_fw_bss (NOLOAD) : {
        k730_fw_bss_start = .;
        *libfirmware.a:*(.bss .bss.* COMMON)
        k730_fw_bss_end = .;
    }
}
INSERT BEFORE .bss;
