# The emulated PC: platform lock, audio output registration, adapter profile, BIOS and VBE,
# VGA/S3 ports, PCI, DPMI services, keyboard controller, mouse driver, display, headless backend.
list(APPEND PLATFORM_PC_SOURCES
  lock.cpp
  audio_out.cpp
)
