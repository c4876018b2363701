// The maker's web site, opened in the system browser from the top navigation.
export const WEB_SITE_URL = 'https://lorvane.studio'
