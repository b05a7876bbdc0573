/*
 * Fills the mode list, giving the modes the profile's own frame buffer address so that the two
 * agree; the remaining fields keep their defaults from the struct.
 */
#include "platform/pc/adapter_profile.h"

namespace dustup::platform {

tAdapterProfile defaultAdapterProfile() {
  tAdapterProfile p;
  const uint32_t lfb = p.lfbAddress;
  p.modes = {
      {0x101, 640, 480, 8, lfb},   {0x110, 640, 480, 15, lfb}, {0x111, 640, 480, 16, lfb},
      {0x112, 640, 480, 32, lfb},  {0x10D, 320, 200, 15, lfb}, {0x10E, 320, 200, 16, lfb},
      {0x10F, 320, 200, 32, lfb},  {0x152, 320, 240, 15, lfb}, {0x153, 320, 240, 16, lfb},
      {0x154, 320, 240, 32, lfb},
  };
  return p;
}

}  // namespace dustup::platform
