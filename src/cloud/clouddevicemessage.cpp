/*
 * Only passes the parent to QObject; type and reset are inline in the class.
 */
#include "clouddevicemessage.h"

CloudDeviceMessage::CloudDeviceMessage(QObject* parent) : QObject(parent) {}
