# Build settings of the configuration layer (included right after the qvconfig target).
set(QV_DEFAULT_DB_PASSWORD "Qm#Tb8r2!Lp@Xw5z^Nd7&Kc3*Vf9%Gh1" CACHE STRING
    "Built-in default password of the event database account")
mark_as_advanced(QV_DEFAULT_DB_PASSWORD)
# Hex-encoded, so that no character needs escaping on a compiler command line.
string(HEX "${QV_DEFAULT_DB_PASSWORD}" _qv_default_db_password_hex)
target_compile_definitions(qvconfig PRIVATE QV_DEFAULT_DB_PASSWORD_HEX="${_qv_default_db_password_hex}")
unset(_qv_default_db_password_hex)
