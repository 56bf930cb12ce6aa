// The run's ends of the web back-end client.
#include "core/WebClientLifetime.h"

#include "web/HTTP.h"
#include "web/WebServerInterface.h"

void StartWebClient() {
    WebServerInterface::GetInstance();
}

void StopWebClient() {
    Utility::HTTP::AbortAll();
    WebServerInterface::GetInstance().Shutdown();
}
