/* Numbers of the module's resources and of the dialog items that code looks up.
   Plain macros: the resource compiler reads this file as well as C++. */
#pragma once

#define LENSFLARE_PROPERTY_LIST 16250
#define LENSFLARE_ABOUT_DIALOG 16000
#define LENSFLARE_SETTINGS_DIALOG 16001

/* Items of the settings dialog; a lens button is LENSFLARE_LENS_BUTTON_BASE + lens type. */
#define LENSFLARE_BRIGHTNESS_FIELD 100
#define LENSFLARE_BRIGHTNESS_SLIDER 101
#define LENSFLARE_PREVIEW 102
#define LENSFLARE_LENS_BUTTON_BASE 110
#define LENSFLARE_ZOOM_BUTTON 110
#define LENSFLARE_35MM_BUTTON 112
#define LENSFLARE_105MM_BUTTON 113

/* Strings. */
#define LENSFLARE_STR_NEED_INTEGER 400
#define LENSFLARE_STR_NEED_NUMBER 401
#define LENSFLARE_STR_CLOSEST_VALUE 402
#define LENSFLARE_STR_LAST_GOOD_VALUE 403
#define LENSFLARE_STR_MESSAGE_CAPTION 1000
#define LENSFLARE_STR_CANCEL 19001
#define LENSFLARE_STR_RESET 19002
