/* The analytics library's plain C interface. This implementation keeps everything on the
 * computer: it sends nothing, every call completes before it returns, and (when the build
 * enables it) each event is appended as one JSON line to a file in the database folder.
 * Every function returns 0 on success and -1 when an argument is missing. */
#ifndef KOV_APPLOG_H
#define KOV_APPLOG_H

#ifdef __cplusplus
extern "C" {
#endif

int AppLog_setDbDir(const char* db_dir);
int AppLog_setAutoRegisterWhenUuidChanged(int enable);
int AppLog_setCustomDomain(const char* domain);
int AppLog_init_rangers(const char* app_id, const char* page_url);
int AppLog_setLogEnabled(int enable);
int AppLog_setUserUniqueIdAndType(const char* user_id, const char* id_type);
int AppLog_launch(void);
int AppLog_onEvent(const char* event_name, const char* params_json);
int AppLog_terminate(void);

#ifdef __cplusplus
}
#endif

#endif /* KOV_APPLOG_H */
