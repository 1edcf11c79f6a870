# Writes the demo package's app.json with the public key the demo modules were signed with.
#   cmake -DTEMPLATE=app.json.in -DKEY_FILE=module-signing.pub -DOUTPUT=app.json -P ConfigureDemoApp.cmake
file(READ ${KEY_FILE} DEMO_MODULE_KEY)
string(STRIP "${DEMO_MODULE_KEY}" DEMO_MODULE_KEY)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
