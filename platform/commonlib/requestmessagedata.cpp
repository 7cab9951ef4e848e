/*
 * Registers RequestMessageData with Qt's meta-type system during static initialisation, so queued
 * signals can carry it.
 */
#include "requestmessagedata.h"

void registerRequestMessageDataMetaType()
{
    static const int id = qRegisterMetaType<RequestMessageData>("RequestMessageData");
    Q_UNUSED(id);
}

namespace {
struct Registrar
{
    Registrar() { registerRequestMessageDataMetaType(); }
} s_registrar;
}
