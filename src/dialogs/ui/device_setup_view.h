#pragma once
// The Device Setup dialog on Qt, over DeviceSetupModel.
class QWidget;

namespace zf {

class Workbench;

// Lists the 20 controller slots and stores the chosen one in devicePort. True when left with
// OK; the caller then reconnects (OK with no slot chosen keeps the dialog open).
bool runDeviceSetupDialog(Workbench& workbench, QWidget* parent);

}  // namespace zf
