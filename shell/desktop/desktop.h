// The desktop program: window, menus, dialogs, display and input devices.
#pragma once

int desktop_main(int argc, char** argv);
