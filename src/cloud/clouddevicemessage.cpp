#include "cloud/clouddevicemessage.h"

CloudDeviceMessage::CloudDeviceMessage(QObject* parent) : QObject(parent) {}
