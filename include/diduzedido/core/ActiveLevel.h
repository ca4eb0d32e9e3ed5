// Calls below a level removed at compile time, arguments unevaluated: define
// DIDU_ACTIVE_LEVEL (to DIDU_LEVEL_INFO, say, or its number) before the first include of
// the library, or on the compiler's command line, and log through the macros below.
//
//   DIDU_DEBUG(logger, "{} took {:.1f} ms", n, x);   // logger.Debug("{} took ...", n, x)
//
// Each expands to the level's entry point, whose defaulted location argument then captures
// the macro's own line, or to nothing at all. Levels rank Trace, Debug, Info, Warning,
// Error, Exception; Custom, which has no rank, goes only with DIDU_LEVEL_OFF. Unset, every
// call stays.
#pragma once

#define DIDU_LEVEL_TRACE 0
#define DIDU_LEVEL_DEBUG 1
#define DIDU_LEVEL_INFO 2
#define DIDU_LEVEL_WARNING 3
#define DIDU_LEVEL_ERROR 4
#define DIDU_LEVEL_EXCEPTION 5
#define DIDU_LEVEL_OFF 6

#ifndef DIDU_ACTIVE_LEVEL
#define DIDU_ACTIVE_LEVEL DIDU_LEVEL_TRACE
#endif

#if DIDU_ACTIVE_LEVEL <= DIDU_LEVEL_TRACE
#define DIDU_TRACE(ALogger, ...) (ALogger).Trace(__VA_ARGS__)
#else
#define DIDU_TRACE(ALogger, ...) (void)0
#endif

#if DIDU_ACTIVE_LEVEL <= DIDU_LEVEL_DEBUG
#define DIDU_DEBUG(ALogger, ...) (ALogger).Debug(__VA_ARGS__)
#else
#define DIDU_DEBUG(ALogger, ...) (void)0
#endif

#if DIDU_ACTIVE_LEVEL <= DIDU_LEVEL_INFO
#define DIDU_INFO(ALogger, ...) (ALogger).Info(__VA_ARGS__)
#else
#define DIDU_INFO(ALogger, ...) (void)0
#endif

#if DIDU_ACTIVE_LEVEL <= DIDU_LEVEL_WARNING
#define DIDU_WARNING(ALogger, ...) (ALogger).Warning(__VA_ARGS__)
#else
#define DIDU_WARNING(ALogger, ...) (void)0
#endif

#if DIDU_ACTIVE_LEVEL <= DIDU_LEVEL_ERROR
#define DIDU_ERROR(ALogger, ...) (ALogger).Error(__VA_ARGS__)
#else
#define DIDU_ERROR(ALogger, ...) (void)0
#endif

#if DIDU_ACTIVE_LEVEL <= DIDU_LEVEL_EXCEPTION
#define DIDU_EXCEPTION(ALogger, ...) (ALogger).Exception(__VA_ARGS__)
#else
#define DIDU_EXCEPTION(ALogger, ...) (void)0
#endif

#if DIDU_ACTIVE_LEVEL < DIDU_LEVEL_OFF
#define DIDU_CUSTOM(ALogger, ...) (ALogger).Custom(__VA_ARGS__)
#else
#define DIDU_CUSTOM(ALogger, ...) (void)0
#endif
