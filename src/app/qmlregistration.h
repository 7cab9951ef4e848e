#pragma once

// Makes the enums (module "OCL.Enum"), the three singletons and the program's
// classes known to QML. Runs once per process; later calls do nothing.
void registerOclQmlTypes();
