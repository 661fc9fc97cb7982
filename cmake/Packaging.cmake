# Installation and Debian packaging.
install(TARGETS lumenpane RUNTIME DESTINATION bin)
