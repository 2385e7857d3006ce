// MQTT input: reports published on a broker, one report per message, read
// through the MQTT client library when the build has it.
#pragma once

// False when this build was made without the MQTT client library.
bool mqttBuiltIn();

// Reads --mqtt's URL, the password and the TLS settings, readies the client
// and writes the status line. False when they cannot be used, said on
// standard error.
bool openMqttInput();

// Receives messages until the run ends, each decoded as it arrives (see
// takeLiveMessage); a lost connection is said once and tried again with a
// growing pause; a broker that refuses us (a wrong password) ends the run
// with a failure.
void readMqtt();

// Leaves the broker cleanly (a persistent session keeps what comes next).
void closeMqttInput();
