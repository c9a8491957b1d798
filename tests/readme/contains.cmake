# Fails unless FILE contains the text EXPECT.
file(READ ${FILE} text)
string(FIND "${text}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FILE} does not contain ${EXPECT}")
endif()
