<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" doctype-system="about:legacy-compat" />
  <xsl:template match="/events">
    <html lang="en">
      <head>
        €(g:parts.html:meta)
        <title>Events · Sensor hub</title>
      </head>
      <body>
        €(g:parts.html:header)
        <main>
          <h1>Events of <xsl:value-of select="@device" /></h1>
          <section class="card wide">
            <table class="events">
              <thead>
                <tr>
                  <th>Time</th>
                  <th>Level</th>
                  <th>Message</th>
                </tr>
              </thead>
              <tbody>
                <xsl:for-each select="event">
                  <tr>
                    <td><xsl:value-of select="@time" /></td>
                    <td><span class="badge {@level}"><xsl:value-of select="@level" /></span></td>
                    <td><xsl:value-of select="." /></td>
                  </tr>
                </xsl:for-each>
              </tbody>
            </table>
          </section>
        </main>
        €(g:parts.html:footer)
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
