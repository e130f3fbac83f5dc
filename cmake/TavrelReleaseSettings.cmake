# The maker's addresses, named by whoever builds a release; empty, the window offers no web or
# mail actions and the support reminder never shows. Lines of the imprint are separated by "|".
set(TAVREL_WEBSITE "" CACHE STRING "Root of the maker's web site, e.g. https://example.com")
set(TAVREL_SUPPORT_EMAIL "" CACHE STRING "The maker's support e-mail address")
set(TAVREL_IMPRINT "" CACHE STRING "The maker's responsible person and postal address, lines separated by |")

# The framework hands a link to the desktop's opener through "/bin/sh -c" inside double quotes,
# so the addresses are held to characters that mean nothing to a shell there.
if(NOT TAVREL_WEBSITE STREQUAL "" AND NOT TAVREL_WEBSITE MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
    message(FATAL_ERROR "TAVREL_WEBSITE must be an http(s) address of letters, digits and . _ ~ / - only: '${TAVREL_WEBSITE}'")
endif()
if(NOT TAVREL_SUPPORT_EMAIL STREQUAL "" AND NOT TAVREL_SUPPORT_EMAIL MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "TAVREL_SUPPORT_EMAIL must be a plain address such as support@example.com: '${TAVREL_SUPPORT_EMAIL}'")
endif()
