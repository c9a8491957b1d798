/*
 * Starts a handler with its text fields as empty strings.
 */
#include "sax/SAXHandler.h"

SAXHandler::SAXHandler() : HandlerBase() {
    schemaLocation[0] = '\0';
    rootFilter[0] = '\0';
    fileName[0] = '\0';
}

SAXHandler::~SAXHandler() {}
