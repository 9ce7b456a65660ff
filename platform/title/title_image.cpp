/*
 * Describes the title to the runtime: TitleImageInfo gives the guest address ranges and a table
 * that leads from each listed guest address to the host function run for it.
 */
#include "title.h"
#include "title_guest.h"

namespace dawn::title {
namespace {

// The row of 0 and nullptr ends the table, so new rows go before it.
constexpr rex::GuestFunctionMapping kFunctionMappings[] = {
    {0x82110000, &TitleMain},
    {0x82118000, &sub_82118000},
    {0x82119000, &sub_82119000},
    {0x822895E0, &sub_822895E0},
    {0x82631098, &sub_82631098},
    {0x827F56A0, &sub_827F56A0},
    {0x828924B8, &sub_828924B8},
    {0x8289A428, &sub_8289A428},
    {0x82929EE8, &sub_82929EE8},
    {0x829611D8, &sub_829611D8},
    {0x829EBEF8, &sub_829EBEF8},
    {0x829EDEB8, &sub_829EDEB8},
    {0, nullptr},
};

}  // namespace

rex::PPCImageInfo TitleImageInfo() {
  rex::PPCImageInfo info;
  info.code_base = 0x82110000;
  // Code ends at 0x829FBAAC, above the highest mapped function, 0x829EDEB8.
  info.code_size = 0x008EBAAC;
  info.image_base = 0x82000000;
  info.image_size = 0x00D40000;
  info.function_mappings = kFunctionMappings;
  // Before the program's post-setup: its timers start on the flag's clock.
  info.kernel_state_callback = &UseClockOfTheFlag;
  return info;
}

}  // namespace dawn::title
