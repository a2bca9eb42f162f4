# Read by cpack once for each package it makes, before it installs the files: the install rules
# learn which package they fill (the zsh completion's folder differs between Debian and the RPM).
set(ENV{KESTOVA_PACKAGE_GENERATOR} "${CPACK_GENERATOR}")
