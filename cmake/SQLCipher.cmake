# SQLCipher 4.5.5, from the amalgamation pinned in package.json / package-lock.json.
set(SQLCIPHER_SRC_DIR ${PROJECT_SOURCE_DIR}/node_modules/@commapp/sqlcipher-amalgamation/src)
set(SQLCIPHER_SHA256 457f4de07269b6e4e72b52980448c37bec36395ce16fee5929bd5a80f79f9715)

if(NOT EXISTS ${SQLCIPHER_SRC_DIR}/sqlite3.c)
    find_program(NPM_PROGRAM npm)
    if(NOT NPM_PROGRAM)
        message(FATAL_ERROR "The pinned SQLCipher sources are missing and npm is not installed. "
                            "Run scripts/setup, which installs Node.js and npm and fetches the sources.")
    endif()
    message(STATUS "Fetching the pinned SQLCipher amalgamation (npm ci)")
    execute_process(COMMAND ${NPM_PROGRAM} ci --ignore-scripts --no-audit --no-fund
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE npm_result)
    if(NOT npm_result EQUAL 0)
        message(FATAL_ERROR "npm ci failed (see above) while fetching the pinned SQLCipher sources. "
                            "Check the network and npm's registry settings, then run scripts/setup.")
    endif()
endif()
file(SHA256 ${SQLCIPHER_SRC_DIR}/sqlite3.c sqlcipher_actual_sha256)
if(NOT sqlcipher_actual_sha256 STREQUAL SQLCIPHER_SHA256)
    message(FATAL_ERROR "${SQLCIPHER_SRC_DIR}/sqlite3.c does not match the pinned SQLCipher 4.5.5 "
                        "(sha256 ${sqlcipher_actual_sha256}, expected ${SQLCIPHER_SHA256}): the download "
                        "is damaged or changed. Delete ${PROJECT_SOURCE_DIR}/node_modules and run scripts/setup.")
endif()

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

add_library(sqlcipher STATIC ${SQLCIPHER_SRC_DIR}/sqlite3.c)
target_include_directories(sqlcipher SYSTEM PUBLIC ${SQLCIPHER_SRC_DIR})
target_compile_definitions(sqlcipher
    PUBLIC  SQLITE_HAS_CODEC
    PRIVATE SQLCIPHER_CRYPTO_OPENSSL SQLITE_TEMP_STORE=2 SQLITE_ENABLE_FTS5 SQLITE_THREADSAFE=1
            SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_SHARED_CACHE
            HAVE_USLEEP=1 HAVE_LOCALTIME_R=1 HAVE_GMTIME_R=1 HAVE_FDATASYNC=1
            HAVE_MALLOC_USABLE_SIZE=1 HAVE_STRCHRNUL=1)
set_target_properties(sqlcipher PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON
                      AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
# The engine's one translation unit dominates a cold build; -O1 keeps it quick without a slow debug engine.
target_compile_options(sqlcipher PRIVATE -w -O1)
# SQLite 3.42's balance_nonroot reads (nNew>nOld ? apNew : apOld)[nOld-1], which UBSan's object-size
# check reports; later SQLite releases rewrote the line, but the package pins no newer engine. Only
# this third-party file drops that one check; our own code keeps every sanitizer check. Appended
# after the global -fsanitize options, so it wins.
if(VC_SANITIZE)
    target_compile_options(sqlcipher PRIVATE -fno-sanitize=object-size)
endif()
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads m)
