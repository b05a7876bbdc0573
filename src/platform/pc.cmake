# The emulated PC: platform lock, audio output registration, adapter profile, BIOS and VBE,
# VGA/S3 ports, PCI, DPMI services, keyboard controller, mouse driver, display, the backend
# interface and the headless backend with its PNG writer.
list(APPEND PLATFORM_PC_SOURCES
  lock.cpp
  audio_out.cpp
  adapter_profile.cpp
  pc.cpp
  dpmi.cpp
  ports.cpp
  vga_ports.cpp
  pci.cpp
  bios.cpp
  keyboard_controller.cpp
  mouse_driver.cpp
  display.cpp
  png_writer.cpp
  shots.cpp
  scan_codes.cpp
  backend.cpp
  headless.cpp
  pacing.cpp
)
