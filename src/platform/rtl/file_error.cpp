/*
 * Builds the message from the file name and the system's text for the errno value.
 */
#include "platform/rtl/file_error.h"

#include <cstring>

EFileError::EFileError(const std::string& fileName, int systemError)
    : Exception("Não foi possível abrir o arquivo \"" + fileName + "\": " + std::strerror(systemError)),
      fileName_(fileName),
      systemError_(systemError) {}
