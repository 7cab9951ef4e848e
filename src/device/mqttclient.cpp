#include "device/mqttclient.h"

// Placeholder bodies; the connections come with the MQTT layer.

MqttClient::MqttClient(QObject* parent) : QObject(parent) {}
MqttClient::~MqttClient() = default;

void MqttClient::requestStop() { m_stop = true; }
void MqttClient::messageHandled() {}
bool MqttClient::reservePublish() { return true; }
void MqttClient::setReconnectDelayForTest(int) {}
void MqttClient::setConnectTimeoutForTest(int) {}
void MqttClient::setPublishTimeoutForTest(int) {}
void MqttClient::setSubscribeTimeoutForTest(int) {}
int MqttClient::connectionCount() const { return m_connectionCount; }
int MqttClient::routeCount() const { return m_routeCount; }
void MqttClient::startWork() {}
void MqttClient::stopWork() {}
void MqttClient::mqttClear() {}
void MqttClient::setDeviceList(QJsonArray) {}
void MqttClient::mqttPublishMessage(QString, QByteArray) {}
void MqttClient::mqttConnect(int, QByteArray, QByteArray) {}
QString MqttClient::getCertificate(int, enumClusterType) { return QString(); }
QString MqttClient::getMqttServerUrl(int, enumClusterType) { return QString(); }
void MqttClient::mqttDisconnect() {}
void MqttClient::mqttUnSubscribe(QString) {}
void MqttClient::mqttSubscribe(QByteArray, mqtt::async_client*) {}
